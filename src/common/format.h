// printf-style formatting, checked and split at compile time. A line is
// written as print<"format">(out, arguments...): the format is a template
// argument, so its pieces (the literal text between conversions, and each
// conversion's flags and width) are computed once, in a static constexpr, and
// every decision that depends on them is taken by `if constexpr`. A format
// whose conversions do not match its arguments' types does not compile.
//
// The subset the tool needs: flags '-' and '0', a width of at most
// `widestConversion`, and the conversions d (int), u (unsigned of any width
// up to 64 bits), x and X (unsigned of up to 32 bits), s (const char* or
// std::string_view) and c (char).
#pragma once

#include "common/output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace disklens {

// A string literal as a template argument.
template <std::size_t size>
struct FixedString {
    char text[size]{};
    consteval FixedString(const char (&literal)[size])  // NOLINT: implicit by design
    {
        std::copy_n(literal, size, text);
    }
    constexpr std::string_view view() const { return {text, size - 1}; }
};

namespace formatting {

// A wider field would not fit the smallest buffer an Output has: the format does not compile.
inline constexpr unsigned widestConversion = 256;

struct Conversion {
    std::uint16_t width = 0;
    bool leftAlign = false;
    bool zeroPad = false;
    char type = 0;
};

// The literal text before a conversion, then the conversion; the last piece
// of a format is its literal tail alone.
struct Piece {
    std::uint16_t literalStart = 0;
    std::uint16_t literalLength = 0;
    Conversion conversion{};
};

enum class ArgumentKind { signedInt, unsignedInt, wideUnsigned, text, character };

template <typename T>
consteval ArgumentKind kindOf()
{
    if constexpr (std::is_same_v<T, int>)
        return ArgumentKind::signedInt;
    else if constexpr (std::is_same_v<T, unsigned> || std::is_same_v<T, unsigned short> ||
                       std::is_same_v<T, unsigned char>)
        return ArgumentKind::unsignedInt;
    else if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>)
        return ArgumentKind::wideUnsigned;
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                       std::is_same_v<T, std::string_view>)
        return ArgumentKind::text;
    else if constexpr (std::is_same_v<T, char>)
        return ArgumentKind::character;
    else
        static_assert(!sizeof(T), "format arguments are int, unsigned integers, char, const char* or string_view");
}

// Not constexpr: reaching it while a format is split stops the compilation.
void formatDoesNotMatchItsArguments();

constexpr bool accepts(char type, ArgumentKind kind)
{
    switch (type) {
    case 'd':
        return kind == ArgumentKind::signedInt;
    case 'u':
        return kind == ArgumentKind::unsignedInt || kind == ArgumentKind::wideUnsigned;
    case 'x':
    case 'X':
        return kind == ArgumentKind::unsignedInt;
    case 's':
        return kind == ArgumentKind::text;
    case 'c':
        return kind == ArgumentKind::character;
    default:  // '%%' among them: no line needs it
        return false;
    }
}

template <FixedString format, typename... Args>
consteval std::array<Piece, sizeof...(Args) + 1> splitFormat()
{
    constexpr std::array<ArgumentKind, sizeof...(Args)> kinds{kindOf<Args>()...};
    constexpr std::string_view text = format.view();
    static_assert(text.size() < 0xFFFF);
    std::array<Piece, sizeof...(Args) + 1> pieces{};
    std::size_t piece = 0;
    std::size_t literal = 0;
    std::size_t next = 0;
    while (next < text.size()) {
        if (text[next] != '%') {
            ++next;
            continue;
        }
        const std::size_t percent = next++;
        Conversion conversion;
        for (; next < text.size() && (text[next] == '-' || text[next] == '0'); ++next)
            (text[next] == '-' ? conversion.leftAlign : conversion.zeroPad) = true;
        unsigned width = 0;
        for (; next < text.size() && text[next] >= '0' && text[next] <= '9'; ++next)
            width = width * 10 + static_cast<unsigned>(text[next] - '0');
        if (next == text.size() || width > widestConversion)
            formatDoesNotMatchItsArguments();
        conversion.width = static_cast<std::uint16_t>(width);
        conversion.type = text[next++];
        if (piece == kinds.size() || !accepts(conversion.type, kinds[piece]))
            formatDoesNotMatchItsArguments();
        pieces[piece++] = {static_cast<std::uint16_t>(literal), static_cast<std::uint16_t>(percent - literal),
                           conversion};
        literal = next;
    }
    if (piece != kinds.size())
        formatDoesNotMatchItsArguments();
    pieces[piece] = {static_cast<std::uint16_t>(literal), static_cast<std::uint16_t>(text.size() - literal), {}};
    return pieces;
}

consteval std::array<char, 200> makeDigitPairs()
{
    std::array<char, 200> pairs{};
    for (std::size_t value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}

inline constexpr std::array<char, 200> digitPairs = makeDigitPairs();

consteval std::array<std::uint64_t, 20> makePowersOfTen()
{
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

inline constexpr std::array<std::uint64_t, 20> powersOfTen = makePowersOfTen();

inline std::size_t decimalLength(std::uint64_t value)
{
    // bit_width * 1233 / 4096 is log10 rounded down, or one less than it.
    const auto guess = static_cast<std::size_t>(std::bit_width(value | 1u)) * 1233 >> 12;
    return guess + 1 - ((value | 1u) < powersOfTen[guess] ? 1 : 0);
}

inline std::size_t hexLength(std::uint32_t value)
{
    return (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3) / 4;
}

// Digits go straight to their place, from the last one back.
template <typename Unsigned>
inline void putDecimalEndingAt(char* end, Unsigned value)
{
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * static_cast<std::size_t>(value % 100)], 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(end - 2, &digitPairs[2 * static_cast<std::size_t>(value)], 2);
    else
        end[-1] = static_cast<char>('0' + value);
}

// The tool's one table of hex digits: lower case, then upper case.
inline constexpr char hexDigits[] = "0123456789abcdef0123456789ABCDEF";
inline constexpr const char* lowerHexDigits = hexDigits;
inline constexpr const char* upperHexDigits = hexDigits + 16;

inline void putHexEndingAt(char* end, std::uint32_t value, const char* digits)
{
    do {
        *--end = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
}

template <Conversion conversion>
inline char* pad(char* next, std::size_t length, char filler)
{
    if constexpr (conversion.width == 0) {
        return next;
    } else {
        const std::size_t padding = conversion.width > length ? conversion.width - length : 0;
        std::memset(next, filler, padding);
        return next + padding;
    }
}

template <Conversion conversion>
inline char* putNumber(char* next, bool negative, std::uint64_t magnitude)
{
    constexpr bool decimal = conversion.type == 'd' || conversion.type == 'u';
    const std::size_t digits = decimal ? decimalLength(magnitude) : hexLength(static_cast<std::uint32_t>(magnitude));
    const std::size_t length = digits + (negative ? 1 : 0);
    if constexpr (!conversion.leftAlign && !conversion.zeroPad)
        next = pad<conversion>(next, length, ' ');
    if (negative)
        *next++ = '-';
    if constexpr (!conversion.leftAlign && conversion.zeroPad)
        next = pad<conversion>(next, length, '0');
    next += digits;
    if constexpr (!decimal)
        putHexEndingAt(next, static_cast<std::uint32_t>(magnitude),
                       conversion.type == 'X' ? upperHexDigits : lowerHexDigits);
    else if (magnitude <= 0xFFFFFFFFu)
        putDecimalEndingAt(next, static_cast<std::uint32_t>(magnitude));
    else
        putDecimalEndingAt(next, magnitude);
    if constexpr (conversion.leftAlign)
        next = pad<conversion>(next, length, ' ');
    return next;
}

template <Conversion conversion>
inline char* putText(char* next, std::string_view text)
{
    if constexpr (!conversion.leftAlign)
        next = pad<conversion>(next, text.size(), ' ');
    next = copyText(next, text);
    if constexpr (conversion.leftAlign)
        next = pad<conversion>(next, text.size(), ' ');
    return next;
}

template <typename T>
inline std::string_view textOf(T value)
{
    if constexpr (std::is_same_v<T, std::string_view>)
        return value;
    else
        return value != nullptr ? std::string_view(value) : std::string_view("(null)");
}

// At most how many bytes an argument takes; `text` is its text, if it is one.
template <Conversion conversion, typename T>
inline std::size_t roomFor(std::string_view text)
{
    constexpr ArgumentKind kind = kindOf<T>();
    if constexpr (kind == ArgumentKind::text)
        return std::max<std::size_t>(conversion.width, text.size());
    else if constexpr (kind == ArgumentKind::character)
        return std::max<std::size_t>(conversion.width, 1);
    else
        return std::max<std::size_t>(conversion.width, 20);  // "18446744073709551615", "-2147483648"
}

template <Conversion conversion, typename T>
inline char* putArgument(char* next, T value, std::string_view text)
{
    constexpr ArgumentKind kind = kindOf<T>();
    if constexpr (kind == ArgumentKind::signedInt) {
        // Negated in unsigned arithmetic, so that INT_MIN has a magnitude too.
        const auto magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        return putNumber<conversion>(next, value < 0, magnitude);
    } else if constexpr (kind == ArgumentKind::unsignedInt || kind == ArgumentKind::wideUnsigned) {
        return putNumber<conversion>(next, false, value);
    } else if constexpr (kind == ArgumentKind::character) {
        return putText<conversion>(next, {&value, 1});
    } else {
        return putText<conversion>(next, text);
    }
}

template <typename T>
inline std::string_view textArgument(T value)
{
    if constexpr (kindOf<T>() == ArgumentKind::text)
        return textOf(value);
    else
        return {};
}

template <Conversion conversion, typename T>
inline void putLongArgument(Output& out, T value, std::string_view text)
{
    const std::size_t room = roomFor<conversion, T>(text);
    if (room > out.buffer.size()) {  // only a text is ever this long, and wider than any width
        writeText(out, text);
        return;
    }
    char* start = reserveOutput(out, room);
    commitOutput(out, static_cast<std::size_t>(putArgument<conversion>(start, value, text) - start));
}

template <FixedString format, typename... Args, std::size_t... index>
inline void printPieces(Output& out, std::index_sequence<index...>, Args... arguments)
{
    static constexpr std::array<Piece, sizeof...(Args) + 1> pieces = splitFormat<format, Args...>();
    static constexpr std::string_view text = format.view();
    [[maybe_unused]] const std::array<std::string_view, sizeof...(Args)> texts{textArgument(arguments)...};
    const std::size_t room =
        text.size() + (std::size_t{0} + ... + roomFor<pieces[index].conversion, Args>(texts[index]));
    if (room <= out.buffer.size()) {
        char* const start = reserveOutput(out, room);
        char* next = start;
        ((next = putArgument<pieces[index].conversion>(
              copyText(next, text.substr(pieces[index].literalStart, pieces[index].literalLength)), arguments,
              texts[index])),
         ...);
        next = copyText(next, text.substr(pieces.back().literalStart, pieces.back().literalLength));
        commitOutput(out, static_cast<std::size_t>(next - start));
        return;
    }
    // A line longer than the whole buffer (a very long path): piece by piece.
    ((writeText(out, text.substr(pieces[index].literalStart, pieces[index].literalLength)),
      putLongArgument<pieces[index].conversion>(out, arguments, texts[index])),
     ...);
    writeText(out, text.substr(pieces.back().literalStart, pieces.back().literalLength));
}

}  // namespace formatting

template <FixedString format, typename... Args>
inline void print(Output& out, Args... arguments)
{
    formatting::printPieces<format>(out, std::index_sequence_for<Args...>{}, arguments...);
}

}  // namespace disklens
