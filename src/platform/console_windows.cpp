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

bool isConsole(std::FILE* file)
{
    DWORD mode = 0;
    return GetConsoleMode(systemHandle(file), &mode) != 0;
}

class WideConsoleWriter final : public ConsoleWriter {
public:
    explicit WideConsoleWriter(std::FILE* file) : file_(file) {}

    bool write(std::string_view text) override
    {
        if (failed_)
            return false;
        const std::wstring wide = wideText(text);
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

    bool flush() override { return std::fflush(file_) == 0 && !failed_; }

private:
    std::FILE* file_;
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
