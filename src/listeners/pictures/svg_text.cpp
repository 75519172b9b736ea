#include "listeners/pictures/svg_text.h"

#include "common/format.h"
#include "common/printable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace disklens {
namespace {

bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of the UTF-8 sequence at `index` and its length, or a length
// of 0 when the bytes there are not a well-formed character XML allows.
std::pair<std::uint32_t, std::size_t> decodeCharacter(std::string_view text, std::size_t index)
{
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byteAt(index);
    // The sequence's length, the bits its lead byte carries, and the lowest
    // code point that needs that length (anything lower is overlong).
    std::size_t length = 4;
    std::uint32_t code = lead & 0x07u;
    std::uint32_t lowest = 0x10000;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead < 0xF0 || lead > 0xF4) {
        return {0, 0};
    }
    if (length > text.size() - index)
        return {0, 0};
    for (std::size_t next = 1; next < length; ++next) {
        if (!isContinuation(byteAt(index + next)))
            return {0, 0};
        code = code << 6 | (byteAt(index + next) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool nonCharacter = code == 0xFFFE || code == 0xFFFF;
    if (code < lowest || code > 0x10FFFF || surrogate || nonCharacter)
        return {0, 0};
    return {code, length};
}

void writeEntity(Output& out, std::uint8_t byte)
{
    switch (byte) {
    case '&':
        print<"&amp;">(out);
        return;
    case '<':
        print<"&lt;">(out);
        return;
    case '>':
        print<"&gt;">(out);
        return;
    case '"':
        print<"&quot;">(out);
        return;
    default:
        print<"&apos;">(out);
        return;
    }
}

}  // namespace

void writeXmlText(Output& out, std::string_view text)
{
    // Control bytes and C1 controls become '?' here, as in every path the tool shows.
    const std::string shown = printablePath(text);
    std::size_t run = 0;  // start of the bytes that go out as they are
    const auto flushRun = [&](std::size_t end) { writeText(out, std::string_view(shown).substr(run, end - run)); };
    for (std::size_t index = 0; index < shown.size();) {
        const auto byte = static_cast<std::uint8_t>(shown[index]);
        const bool special = byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\'';
        if (!special && byte >= 0x20 && byte < 0x7F) {
            ++index;
            continue;
        }
        flushRun(index);
        if (special) {
            writeEntity(out, byte);
            ++index;
        } else if (const auto [code, length] = decodeCharacter(shown, index); length != 0) {
            print<"&#x%X;">(out, code);
            index += length;
        } else {
            writeText(out, "?");
            ++index;
        }
        run = index;
    }
    flushRun(shown.size());
}

char* formatDecimal(char* text, double value)
{
    // Far past any canvas, and small enough for a 32-bit long.
    constexpr double largest = 1e8;
    const double bounded = value > 0 ? std::min(value, largest) : 0.0;
    const auto tenths = static_cast<std::uint64_t>(std::lrint(bounded * 10));
    const std::uint64_t whole = tenths / 10;
    const auto fraction = static_cast<unsigned>(tenths % 10);
    char* next = text + formatting::decimalLength(whole);
    formatting::putDecimalEndingAt(next, whole);
    if (fraction != 0) {
        *next++ = '.';
        *next++ = static_cast<char>('0' + fraction);
    }
    return next;
}

void writeDecimal(Output& out, double value)
{
    // Straight into the buffer: a map writes many numbers an arc.
    char* const start = reserveOutput(out, 24);
    commitOutput(out, static_cast<std::size_t>(formatDecimal(start, value) - start));
}

}  // namespace disklens
