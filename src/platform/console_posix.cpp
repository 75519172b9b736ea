/*
 * Answers questions about a terminal by asking the system about the stream's descriptor.
 */
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace disklens {

bool isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

unsigned terminalWidth(std::FILE* stream)
{
    winsize size{};
    // A failed query gives 0, the unknown width.
    return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::unique_ptr<ConsoleWriter> consoleWriter(std::FILE*)
{
    return nullptr;
}

}  // namespace disklens
