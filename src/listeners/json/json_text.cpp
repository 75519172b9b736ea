/*
 * Turns raw bytes, path names and binary streams into quoted JSON strings made of printable ASCII
 * alone. Characters go out through putCodePoint or putEscape, so a quote, a backslash, a control
 * character or a non-ASCII one arrives escaped. A path is first decoded as UTF-8 by decodeUtf8,
 * with U+FFFD in place of a byte that does not decode. A stream becomes two lowercase hex digits a
 * byte, looked up in a table built at compile time.
 */
#include "listeners/json/json_text.h"

#include "common/format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace disklens {
namespace {

void putEscape(Output& out, std::uint32_t unit)
{
    print<"\\u%04x">(out, unit);
}

void putCodePoint(Output& out, std::uint32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        if (codePoint == '"' || codePoint == '\\')
            writeText(out, "\\");
        const char character = static_cast<char>(codePoint);
        writeText(out, {&character, 1});
    } else if (codePoint < 0x10000) {
        putEscape(out, codePoint);
    } else {
        const std::uint32_t offset = codePoint - 0x10000;
        putEscape(out, 0xD800 + (offset >> 10));
        putEscape(out, 0xDC00 + (offset & 0x3FF));
    }
}

struct Utf8Sequence {
    std::size_t length;  // 0: not the start of a valid sequence
    std::uint32_t codePoint;
};

// The UTF-8 sequence at `index`; overlong forms and surrogates are not valid.
Utf8Sequence decodeUtf8(std::string_view text, std::size_t index)
{
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byteAt(index);
    if (lead < 0x80)
        return {1, lead};
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t codePoint = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass 0x10FFFF, so these
    // leads are refused like stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return {0, 0};
    }
    if (length > text.size() - index)
        return {0, 0};
    for (std::size_t next = 1; next < length; ++next) {
        if ((byteAt(index + next) & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = codePoint << 6 | (byteAt(index + next) & 0x3Fu);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {0, 0};
    return {length, codePoint};
}

consteval std::array<std::array<char, 2>, 256> makeHexPairs()
{
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        pairs[byte] = {formatting::lowerHexDigits[byte >> 4], formatting::lowerHexDigits[byte & 0x0F]};
    return pairs;
}

constexpr auto hexPairs = makeHexPairs();

}  // namespace

void writeJsonBytes(Output& out, std::string_view bytes)
{
    writeText(out, "\"");
    for (const char character : bytes) {
        const auto byte = static_cast<std::uint8_t>(character);
        if (byte >= 0x20 && byte < 0x7F)
            putCodePoint(out, byte);
        else
            putEscape(out, byte);
    }
    writeText(out, "\"");
}

bool writeJsonPath(Output& out, std::string_view path)
{
    bool valid = true;
    writeText(out, "\"");
    for (std::size_t index = 0; index < path.size();) {
        const Utf8Sequence sequence = decodeUtf8(path, index);
        valid = valid && sequence.length != 0;
        putCodePoint(out, sequence.length != 0 ? sequence.codePoint : 0xFFFD);
        // A length of 0 must still move on by one byte, or the loop would never end; the next byte
        // is then tried as a lead of its own.
        index += std::max<std::size_t>(sequence.length, 1);
    }
    writeText(out, "\"");
    return valid;
}

void writeJsonHex(Output& out, StreamBytes bytes)
{
    writeText(out, "\"");
    // Limits the room asked for at one time to 8192 characters, however long the stream is.
    constexpr std::size_t piece = 4096;
    for (std::size_t start = 0; start < bytes.size(); start += piece) {
        const std::size_t count = std::min(piece, bytes.size() - start);
        char* next = reserveOutput(out, 2 * count);
        for (std::size_t index = 0; index < count; ++index)
            std::memcpy(next + 2 * index, hexPairs[bytes[start + index]].data(), 2);
        commitOutput(out, 2 * count);
    }
    writeText(out, "\"");
}

}  // namespace disklens
