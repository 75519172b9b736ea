// A Windows console shows UTF-16; bytes written to it are read in its code
// page (437 or 850 by default), so UTF-8 names would show garbled. The
// tool's text is UTF-8 everywhere, and goes over to a console as UTF-16,
// without changing the console's code page for the programs after it.
#include "platform/console.h"
#include "platform/windows_text.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <io.h>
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
    if (continuations == text.size())
        return text.size();
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - continuations]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? text.size() - 1 - continuations : text.size();
}

bool isConsole(std::FILE* file)
{
    DWORD mode = 0;
    return GetConsoleMode(systemHandle(file), &mode) != 0;
}

class WideConsoleWriter final : public ConsoleWriter {
public:
    explicit WideConsoleWriter(std::FILE* file) : file_(file) {}

    bool write(std::string_view text) override { return send(text, Incomplete::waits); }

    bool flush() override
    {
        if (!unfinished_.empty() && !send({}, Incomplete::written))
            return false;
        return std::fflush(file_) == 0 && !failed_;
    }

private:
    // What becomes of a UTF-8 sequence that the text leaves incomplete.
    enum class Incomplete { waits, written };

    // Writes `text` after the bytes held in `unfinished_`. A sequence that
    // `text` leaves incomplete waits there for the rest, or is written as it is.
    bool send(std::string_view text, Incomplete incomplete)
    {
        if (failed_)
            return false;
        std::string whole = std::move(unfinished_);
        whole += text;
        const std::size_t complete = incomplete == Incomplete::written ? whole.size() : completeLength(whole);
        unfinished_ = whole.substr(complete);
        const std::wstring wide = wideText(std::string_view(whole).substr(0, complete));
        std::fflush(file_);
        const HANDLE console = systemHandle(file_);
        for (std::size_t done = 0; done < wide.size();) {
            const auto step = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1 << 14));
            DWORD written = 0;
            if (WriteConsoleW(console, wide.data() + done, step, &written, nullptr) == 0 || written == 0) {
                failed_ = true;
                return false;
            }
            done += written;
        }
        return true;
    }

    std::FILE* file_;
    std::string unfinished_;  // the start of a UTF-8 sequence cut at the end of a write
    bool failed_ = false;
};

}  // namespace

bool isTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

unsigned terminalWidth(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(systemHandle(stream), &info) == 0)
        return 0;
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::unique_ptr<ConsoleWriter> consoleWriter(std::FILE* stream)
{
    if (!isConsole(stream))
        return nullptr;
    return std::make_unique<WideConsoleWriter>(stream);
}

}  // namespace disklens
