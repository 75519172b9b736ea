// Buffered text output. The listing can be several times the size of the
// image, so every line is formatted straight into one large buffer that is
// handed to the stream (or kept in memory) in big pieces.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#if defined(__MINGW32__)
#define DISKLENS_PRINTF(formatIndex, firstArgument) __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define DISKLENS_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DISKLENS_PRINTF(formatIndex, firstArgument)
#endif

namespace disklens {

struct Output {
    std::FILE* file = nullptr;      // destination of every flush, when set
    std::string* memory = nullptr;  // otherwise flushes append here
    std::vector<char> buffer;
    std::size_t used = 0;
    bool failed = false;            // a write to `file` fell short
};

constexpr std::size_t outputBufferSize = std::size_t{1} << 18;

Output fileOutput(std::FILE* file, std::size_t capacity = outputBufferSize);
Output memoryOutput(std::string& text, std::size_t capacity = outputBufferSize);

void print(Output& out, const char* format, ...) DISKLENS_PRINTF(2, 3);
void printList(Output& out, const char* format, std::va_list arguments);
void writeText(Output& out, std::string_view text);

// Direct access for hot loops: `reserveOutput` returns room for at least
// `count` bytes, `commitOutput` takes what was written there.
char* reserveOutput(Output& out, std::size_t count);
inline void commitOutput(Output& out, std::size_t count) { out.used += count; }

// Hands the buffered text on; returns false once any write has failed.
bool flushOutput(Output& out);

} // namespace disklens
