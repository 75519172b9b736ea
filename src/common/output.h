// Buffered text output. The listing can be several times the size of the
// image, so every line is formatted straight into one large buffer that is
// handed to its sink (a stream, a console, a string) in big pieces.
#pragma once

#include "common/output_sink.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

struct Output {
    std::unique_ptr<OutputSink> sink;  // takes the buffer's text when it is emptied
    TextBuffer buffer;
    std::size_t used = 0;
    bool failed = false;  // a write to the sink fell short
};

constexpr std::size_t outputBufferSize = std::size_t{1} << 18;
constexpr std::size_t threadedBufferSize = std::size_t{1} << 20;

// To a stream (on a Windows console, as UTF-16), or appended to `text`.
Output fileOutput(std::FILE* file, std::size_t capacity = outputBufferSize);
// To a file or pipe, written by a thread of its own while the next buffer is
// filled; never to a console, whose text may need converting.
Output threadedFileOutput(std::FILE* file, std::size_t capacity = threadedBufferSize);
Output memoryOutput(std::string& text, std::size_t capacity = outputBufferSize);
Output sinkOutput(std::unique_ptr<OutputSink> sink, std::size_t capacity = outputBufferSize);

namespace detail {

// Copies the few bytes of a label or a short text without a call: two
// overlapping fixed-size moves cover every length from 4 to 16, and no more.
inline void copyAtMost16(char* destination, const char* source, std::size_t count)
{
    if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, source, 8);
        std::memcpy(&tail, source + count - 8, 8);
        std::memcpy(destination, &head, 8);
        std::memcpy(destination + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + count - 4, 4);
        std::memcpy(destination, &head, 4);
        std::memcpy(destination + count - 4, &tail, 4);
    } else {
        for (std::size_t index = 0; index < count; ++index)
            destination[index] = source[index];
    }
}

}  // namespace detail

// Copies a text of any length, the short ones without a call; returns the end.
inline char* copyText(char* destination, std::string_view text)
{
    if (text.size() <= 16)
        detail::copyAtMost16(destination, text.data(), text.size());
    else
        std::memcpy(destination, text.data(), text.size());
    return destination + text.size();
}

void writeLongText(Output& out, std::string_view text);
inline void writeText(Output& out, std::string_view text)
{
    if (out.buffer.size() - out.used < text.size()) {
        writeLongText(out, text);
        return;
    }
    copyText(out.buffer.data() + out.used, text);
    out.used += text.size();
}

// Direct access for hot loops: `reserveOutput` returns room for at least
// `count` bytes, `commitOutput` takes what was written there.
char* makeRoom(Output& out, std::size_t count);
inline char* reserveOutput(Output& out, std::size_t count)
{
    if (out.buffer.size() - out.used >= count)
        return out.buffer.data() + out.used;
    return makeRoom(out, count);
}
inline void commitOutput(Output& out, std::size_t count)
{
    out.used += count;
}

// Hands the buffered text on; returns false once any write has failed.
bool flushOutput(Output& out);

// What `write(out)` writes, as a string: for the short texts made apart from any output.
template <typename Write>
std::string writtenText(Write write, std::size_t capacity = 1024)
{
    std::string text;
    Output out = memoryOutput(text, capacity);
    write(out);
    flushOutput(out);
    return text;
}

}  // namespace disklens
