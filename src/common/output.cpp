#include "common/output.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include "common/console_windows.h"
#endif

namespace disklens {
namespace {

constexpr std::size_t minimumCapacity = 1024;

void deliver(Output& out, const char* text, std::size_t size)
{
    if (out.file != nullptr) {
#ifdef _WIN32
        if (out.console) {
            if (!out.failed && !writeConsole(out.file, out.unfinished, {text, size}, false))
                out.failed = true;
            return;
        }
#endif
        if (!out.failed && std::fwrite(text, 1, size, out.file) != size)
            out.failed = true;
    } else if (out.memory != nullptr) {
        out.memory->append(text, size);
    }
}

void emptyBuffer(Output& out)
{
    deliver(out, out.buffer.data(), out.used);
    out.used = 0;
}

}  // namespace

Output fileOutput(std::FILE* file, std::size_t capacity)
{
    Output out;
    out.file = file;
#ifdef _WIN32
    out.console = isConsole(file);
#endif
    out.buffer.resize(std::max(capacity, minimumCapacity));
    return out;
}

Output memoryOutput(std::string& text, std::size_t capacity)
{
    Output out;
    out.memory = &text;
    out.buffer.resize(std::max(capacity, minimumCapacity));
    return out;
}

char* makeRoom(Output& out, std::size_t count)
{
    if (out.buffer.size() - out.used < count)
        emptyBuffer(out);
    if (out.buffer.size() < count)
        out.buffer.resize(count);
    return out.buffer.data() + out.used;
}

void writeLongText(Output& out, std::string_view text)
{
    emptyBuffer(out);
    if (text.size() > out.buffer.size()) {
        deliver(out, text.data(), text.size());
        return;
    }
    std::memcpy(out.buffer.data(), text.data(), text.size());
    out.used = text.size();
}

bool flushOutput(Output& out)
{
    emptyBuffer(out);
#ifdef _WIN32
    if (out.console && !out.unfinished.empty() && !out.failed && !writeConsole(out.file, out.unfinished, {}, true))
        out.failed = true;
#endif
    if (out.file != nullptr && std::fflush(out.file) != 0)
        out.failed = true;
    return !out.failed;
}

}  // namespace disklens
