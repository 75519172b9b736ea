#include "platform/console.h"

#include <unistd.h>

namespace disklens {

bool isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

std::unique_ptr<OutputSink> consoleSink(std::FILE*)
{
    return nullptr;
}

}  // namespace disklens
