/*
 * Turns UTF-8 pieces into UTF-16 console output. writeConsole puts the bytes kept from the last
 * call before the new text, converts up to the last whole sequence and keeps the rest, so each
 * stream needs its own `unfinished` string.
 */
#include "common/console_windows.h"

#include "common/system_files.h"

#include <algorithm>

#include <windows.h>

namespace disklens {
namespace {

// Where `text` stops being a run of whole UTF-8 sequences: before a lead
// byte whose continuation bytes have not all arrived.
std::size_t completeLength(std::string_view text)
{
    std::size_t continuations = 0;
    while (continuations < 3 && continuations < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    // Empty, or up to three continuation bytes alone: there is no lead byte to measure by, so
    // nothing is held back.
    if (continuations == text.size())
        return text.size();
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - continuations]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For 61 E2 82 the length is 3 but only 2 bytes have arrived, so 1 is returned and E2 82 wait.
    return length > continuations + 1 ? text.size() - 1 - continuations : text.size();
}

}  // namespace

bool isConsole(std::FILE* file)
{
    DWORD mode = 0;
    return GetConsoleMode(systemHandle(file), &mode) != 0;
}

bool writeConsole(std::FILE* file, std::string& unfinished, std::string_view text, bool last)
{
    std::string whole = std::move(unfinished);
    whole += text;
    const std::size_t complete = last ? whole.size() : completeLength(whole);
    unfinished = whole.substr(complete);
    const std::wstring wide = wideText(std::string_view(whole).substr(0, complete));
    // WriteConsoleW bypasses the stdio buffer, so text already in it must go out first.
    std::fflush(file);
    const HANDLE console = systemHandle(file);
    for (std::size_t done = 0; done < wide.size();) {
        const auto step = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1 << 14));
        DWORD written = 0;
        if (WriteConsoleW(console, wide.data() + done, step, &written, nullptr) == 0 || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace disklens
