#include "trackdata/trackdata.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace disklens {
namespace {

constexpr std::size_t bytesPerLine = 16;
constexpr std::size_t hexColumnWidth = bytesPerLine * 3;
// "     " offset "  " hex column " " characters "\n"; an offset takes at most 11 characters.
constexpr std::size_t longestLine = 5 + 11 + 2 + hexColumnWidth + 1 + bytesPerLine + 1;

consteval std::array<char, 512> makeHexPairs()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = digits[byte >> 4];
        pairs[2 * byte + 1] = digits[byte & 0x0F];
    }
    return pairs;
}

// Bytes 32 to 127 stand for themselves (127 included), every other one is a dot.
consteval std::array<char, 256> makeShownCharacters()
{
    std::array<char, 256> shown{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        shown[byte] = (byte >= 32 && byte <= 127) ? static_cast<char>(byte) : '.';
    return shown;
}

constexpr std::array<char, 512> hexPairs = makeHexPairs();
constexpr std::array<char, 256> shownCharacters = makeShownCharacters();

// The offset as "%05d" of its signed 32-bit value.
char* writeOffset(char* next, std::uint32_t offset)
{
    if (offset > 0x7FFFFFFFu) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%05d", static_cast<int>(offset));
        std::memcpy(next, text, static_cast<std::size_t>(length));
        return next + length;
    }
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + offset % 10);
        offset /= 10;
    } while (offset != 0);
    for (std::size_t pad = count; pad < 5; ++pad)
        *next++ = '0';
    while (count > 0)
        *next++ = digits[--count];
    return next;
}

char* writeLine(char* next, const std::uint8_t* bytes, std::size_t count, std::uint32_t offset)
{
    std::memcpy(next, "     ", 5);
    next = writeOffset(next + 5, offset);
    *next++ = ' ';
    *next++ = ' ';
    char* hex = next;
    for (std::size_t index = 0; index < count; ++index) {
        std::memcpy(hex, &hexPairs[2 * std::size_t{bytes[index]}], 2);
        hex[2] = ' ';
        hex += 3;
    }
    std::memset(hex, ' ', hexColumnWidth - 3 * count);
    next += hexColumnWidth;
    *next++ = ' ';
    for (std::size_t index = 0; index < count; ++index)
        *next++ = shownCharacters[bytes[index]];
    *next++ = '\n';
    return next;
}

} // namespace

void hexDump(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    for (std::size_t index = 0; index < bytes.size(); index += bytesPerLine) {
        const std::size_t count = std::min(bytesPerLine, bytes.size() - index);
        char* line = reserveOutput(out, longestLine);
        char* end = writeLine(line, bytes.data() + index, count, listedPosition(firstOffset + index));
        commitOutput(out, static_cast<std::size_t>(end - line));
    }
}

} // namespace disklens
