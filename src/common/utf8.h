// UTF-8 read as the standard defines it: no overlong forms, no surrogates,
// nothing past U+10FFFF. Paths and names from outside the tool are decoded
// with it wherever an output needs characters rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklens {

struct Utf8Sequence {
    std::size_t length;  // 0: not the start of a valid sequence
    std::uint32_t codePoint;
};

// The sequence that starts at `index` of `text`.
constexpr Utf8Sequence decodeUtf8(std::string_view text, std::size_t index)
{
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byteAt(index);
    if (lead < 0x80)
        return {1, lead};
    // The sequence's length, the bits its lead byte carries, and the lowest
    // code point that needs that length (anything lower is overlong).
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t codePoint = 0;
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
        codePoint = codePoint << 6 | (byteAt(index + next) & 0x3Fu);
    }
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {0, 0};
    return {length, codePoint};
}

// Appends the UTF-8 form of `codePoint`, a scalar value (no surrogate, at most U+10FFFF).
inline void appendUtf8(std::string& text, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Where `text` stops being a run of whole sequences: before a lead byte
// whose continuation bytes have not all arrived.
constexpr std::size_t wholeSequencesLength(std::string_view text)
{
    std::size_t continuations = 0;
    while (continuations < 3 && continuations < text.size() &&
           (static_cast<std::uint8_t>(text[text.size() - 1 - continuations]) & 0xC0) == 0x80)
        ++continuations;
    if (continuations == text.size())
        return text.size();
    const auto lead = static_cast<std::uint8_t>(text[text.size() - 1 - continuations]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuations + 1 ? text.size() - 1 - continuations : text.size();
}

}  // namespace disklens
