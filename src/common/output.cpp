#include "common/output.h"

#include <algorithm>
#include <cstring>

namespace disklens {
namespace {

// Room kept free for one formatted line, so most lines take a single vsnprintf.
constexpr std::size_t lineReserve = 512;

void deliver(Output& out, const char* text, std::size_t size)
{
    if (out.file != nullptr) {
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

} // namespace

Output fileOutput(std::FILE* file, std::size_t capacity)
{
    Output out;
    out.file = file;
    out.buffer.resize(std::max(capacity, 2 * lineReserve));
    return out;
}

Output memoryOutput(std::string& text, std::size_t capacity)
{
    Output out;
    out.memory = &text;
    out.buffer.resize(std::max(capacity, 2 * lineReserve));
    return out;
}

char* reserveOutput(Output& out, std::size_t count)
{
    if (out.buffer.size() - out.used < count)
        emptyBuffer(out);
    if (out.buffer.size() < count)
        out.buffer.resize(count);
    return out.buffer.data() + out.used;
}

void writeText(Output& out, std::string_view text)
{
    if (text.size() > out.buffer.size() - out.used) {
        emptyBuffer(out);
        if (text.size() > out.buffer.size()) {
            deliver(out, text.data(), text.size());
            return;
        }
    }
    std::memcpy(out.buffer.data() + out.used, text.data(), text.size());
    out.used += text.size();
}

void printList(Output& out, const char* format, std::va_list arguments)
{
    if (out.buffer.size() - out.used < lineReserve)
        emptyBuffer(out);
    std::va_list retry;
    va_copy(retry, arguments);
    const std::size_t room = out.buffer.size() - out.used;
    const int length = std::vsnprintf(out.buffer.data() + out.used, room, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < room) {
        out.used += static_cast<std::size_t>(length);
    } else if (length >= 0) {
        // Longer than the room left: format it on its own (a long path in the banner).
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, retry);
        text.pop_back();
        writeText(out, text);
    }
    va_end(retry);
}

void print(Output& out, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    printList(out, format, arguments);
    va_end(arguments);
}

bool flushOutput(Output& out)
{
    emptyBuffer(out);
    if (out.file != nullptr && std::fflush(out.file) != 0)
        out.failed = true;
    return !out.failed;
}

} // namespace disklens
