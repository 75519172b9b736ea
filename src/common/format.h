// printf-style formatting, checked at compile time. The listing's lines use a
// small subset of printf: flags '-' and '0', a width, and the conversions
// d (int), u, x, X (unsigned, or a narrower unsigned type), s (const char*)
// and c (char). A format is
// checked against the types of its arguments when the program is compiled, so
// a wrong conversion cannot build, and split into its pieces there too, so
// that writing it costs no parsing and none of vsnprintf's set-up.
#pragma once

#include "common/output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace disklens::formatting {

enum class ArgumentKind : std::uint8_t { signedInt, unsignedInt, text, character };

struct Argument {
    ArgumentKind kind;
    union {
        int signedValue;
        unsigned unsignedValue;
        const char* textValue;
        char characterValue;
    };
};

template <typename T>
constexpr ArgumentKind kindOf()
{
    if constexpr (std::is_same_v<T, int>)
        return ArgumentKind::signedInt;
    else if constexpr (std::is_same_v<T, unsigned> || std::is_same_v<T, unsigned short> ||
                       std::is_same_v<T, unsigned char>)
        return ArgumentKind::unsignedInt;
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return ArgumentKind::text;
    else if constexpr (std::is_same_v<T, char>)
        return ArgumentKind::character;
    else
        static_assert(!sizeof(T), "format arguments are int, unsigned (or narrower), char or const char*");
}

template <typename T>
constexpr Argument argumentOf(T value)
{
    Argument argument{kindOf<T>(), {}};
    if constexpr (std::is_same_v<T, int>)
        argument.signedValue = value;
    else if constexpr (kindOf<T>() == ArgumentKind::unsignedInt)
        argument.unsignedValue = value;
    else if constexpr (std::is_same_v<T, char>)
        argument.characterValue = value;
    else
        argument.textValue = value;
    return argument;
}

// Not constexpr: reaching it while a format is checked stops the compilation.
void formatDoesNotMatchItsArguments();

struct Conversion {
    std::uint16_t width = 0;
    bool leftAlign = false;
    bool zeroPad = false;
    char type = 0;
};

// Reads the conversion after a '%' and leaves `next` after it.
constexpr Conversion parseConversion(const char*& next)
{
    Conversion conversion;
    for (;; ++next) {
        if (*next == '-')
            conversion.leftAlign = true;
        else if (*next == '0')
            conversion.zeroPad = true;
        else
            break;
    }
    unsigned width = 0;
    while (*next >= '0' && *next <= '9' && width <= 0xFFFF)
        width = width * 10 + static_cast<unsigned>(*next++ - '0');
    if (width > 0xFFFF)
        formatDoesNotMatchItsArguments();
    conversion.width = static_cast<std::uint16_t>(width);
    conversion.type = *next;
    if (*next != '\0')
        ++next;
    return conversion;
}

// '%%' is not among them: no line of the listing needs it.
constexpr bool accepts(char type, ArgumentKind kind)
{
    switch (type) {
    case 'd':
        return kind == ArgumentKind::signedInt;
    case 'u':
    case 'x':
    case 'X':
        return kind == ArgumentKind::unsignedInt;
    case 's':
        return kind == ArgumentKind::text;
    case 'c':
        return kind == ArgumentKind::character;
    default:
        return false;
    }
}

// A format split at compile time: the literal text before each conversion,
// then the conversion; the last piece is the literal tail alone.
struct Piece {
    std::uint16_t literalStart = 0;
    std::uint16_t literalLength = 0;
    Conversion conversion{};
};

template <std::size_t count>
consteval std::array<Piece, count + 1> splitFormat(const char* format, const std::array<ArgumentKind, count>& kinds)
{
    std::array<Piece, count + 1> pieces{};
    std::size_t piece = 0;
    const char* text = format;
    const char* literal = format;
    while (*text != '\0') {
        if (*text != '%') {
            ++text;
            continue;
        }
        const char* percent = text++;
        const Conversion conversion = parseConversion(text);
        if (piece == count || !accepts(conversion.type, kinds[piece]))
            formatDoesNotMatchItsArguments();
        pieces[piece].literalStart = static_cast<std::uint16_t>(literal - format);
        pieces[piece].literalLength = static_cast<std::uint16_t>(percent - literal);
        pieces[piece].conversion = conversion;
        ++piece;
        literal = text;
    }
    if (piece != count)
        formatDoesNotMatchItsArguments();
    pieces[count].literalStart = static_cast<std::uint16_t>(literal - format);
    pieces[count].literalLength = static_cast<std::uint16_t>(text - literal);
    return pieces;
}

// Writing a line. Everything here is inline so that, once `print` is inlined
// at a call site, its format's pieces are constants there: literal lengths,
// widths and flags fold away, and each call site gets branches of its own,
// which the processor predicts well.

constexpr std::size_t longestNumber = 11;  // "-2147483648"

// For literals, whose length is a constant here: the copy becomes a few moves.
[[gnu::always_inline]] inline char* put(char* next, std::string_view text)
{
    std::memcpy(next, text.data(), text.size());
    return next + text.size();
}

inline char* putRepeated(char* next, char filler, std::size_t count)
{
    std::memset(next, filler, count);
    return next + count;
}

// Text and characters, padded with blanks. Not inline: their lengths are
// not known where the line is written, so nothing would fold. Everything is
// taken by value: an address passed out would make the format's pieces
// memory that any later call might change, and nothing would fold at all.
char* putTextField(char* next, Conversion conversion, std::string_view text);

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

inline constexpr std::array<unsigned, 10> powersOfTen = {1,      10,      100,      1000,      10000,
                                                         100000, 1000000, 10000000, 100000000, 1000000000};

inline std::size_t decimalLength(unsigned value)
{
    // bit_width * 1233 / 4096 is log10 rounded down, or one less than it.
    const auto guess = static_cast<std::size_t>(std::bit_width(value | 1u)) * 1233 >> 12;
    return guess + 1 - ((value | 1u) < powersOfTen[guess] ? 1 : 0);
}

inline std::size_t hexLength(unsigned value)
{
    return (static_cast<std::size_t>(std::bit_width(value | 1u)) + 3) / 4;
}

// Digits go straight to their place in the output, from the last one back,
// so that no later load has to wait for the stores of a scratch buffer.
inline void putDecimalEndingAt(char* end, unsigned value)
{
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, &digitPairs[2 * std::size_t{value % 100}], 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(end - 2, &digitPairs[2 * std::size_t{value}], 2);
    else
        end[-1] = static_cast<char>('0' + value);
}

inline void putHexEndingAt(char* end, unsigned value, bool upperCase)
{
    const char* symbols = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        *--end = symbols[value & 0x0F];
        value >>= 4;
    } while (value != 0);
}

[[gnu::always_inline]] inline char* putNumber(char* next, const Conversion& conversion, bool negative,
                                              unsigned magnitude)
{
    const bool decimal = conversion.type == 'd' || conversion.type == 'u';
    const std::size_t digits = decimal ? decimalLength(magnitude) : hexLength(magnitude);
    const std::size_t length = digits + (negative ? 1 : 0);
    const std::size_t padding = conversion.width > length ? conversion.width - length : 0;
    const bool padLeft = padding != 0 && !conversion.leftAlign;
    if (padLeft && !conversion.zeroPad)
        next = putRepeated(next, ' ', padding);
    if (negative)
        *next++ = '-';
    if (padLeft && conversion.zeroPad)
        next = putRepeated(next, '0', padding);
    next += digits;
    if (decimal)
        putDecimalEndingAt(next, magnitude);
    else
        putHexEndingAt(next, magnitude, conversion.type == 'X');
    if (padding != 0 && conversion.leftAlign)
        next = putRepeated(next, ' ', padding);
    return next;
}

inline const char* textOf(const Argument& argument)
{
    return argument.textValue != nullptr ? argument.textValue : "(null)";
}

[[gnu::always_inline]] inline std::size_t roomFor(const Conversion& conversion, const Argument& argument,
                                                  std::size_t textLength)
{
    return std::max<std::size_t>(conversion.width, argument.kind == ArgumentKind::text ? textLength : longestNumber);
}

// Writes at most roomFor(conversion, argument, textLength) bytes.
[[gnu::always_inline]] inline char* putArgument(char* next, const Conversion& conversion, const Argument& argument,
                                                std::size_t textLength)
{
    switch (argument.kind) {
    case ArgumentKind::signedInt: {
        const int value = argument.signedValue;
        // Negated in unsigned arithmetic, so that INT_MIN has a magnitude too.
        const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        return putNumber(next, conversion, value < 0, magnitude);
    }
    case ArgumentKind::unsignedInt:
        return putNumber(next, conversion, false, argument.unsignedValue);
    case ArgumentKind::text:
        return putTextField(next, conversion, {textOf(argument), textLength});
    default: {
        const char character = argument.characterValue;
        return putTextField(next, conversion, {&character, 1});
    }
    }
}

[[gnu::always_inline]] inline std::string_view literalOf(const char* format, const Piece& piece)
{
    return {format + piece.literalStart, piece.literalLength};
}

// For a line longer than the whole buffer (a very long path): piece by piece.
void writePieceByPiece(Output& out, const char* format, std::span<const Piece> pieces,
                       std::span<const Argument> arguments, std::span<const std::size_t> textLengths);

}  // namespace disklens::formatting

namespace disklens {

template <typename... Args>
class FormatString {
public:
    template <std::size_t length>
    consteval FormatString(const char (&text)[length])  // NOLINT: implicit by design
        : text_(text), pieces_(formatting::splitFormat(
                           text, std::array<formatting::ArgumentKind, sizeof...(Args)>{formatting::kindOf<Args>()...}))
    {
        static_assert(length <= 0xFFFF);
    }
    constexpr const char* text() const { return text_; }
    constexpr std::span<const formatting::Piece> pieces() const { return pieces_; }

private:
    const char* text_;
    std::array<formatting::Piece, sizeof...(Args) + 1> pieces_;
};

template <typename... Args>
using Format = FormatString<std::type_identity_t<Args>...>;

namespace formatting {

// Room for the whole line is made once: the literals together are the
// format's length, and each argument takes at most roomFor its conversion.
template <std::size_t count, std::size_t... index>
[[gnu::always_inline]] inline void printArguments(Output& out, const char* format, std::span<const Piece> pieces,
                                                  const std::array<Argument, count>& arguments,
                                                  std::index_sequence<index...>)
{
    std::array<std::size_t, count> textLengths{};
    std::size_t room = std::size_t{pieces[count].literalStart} + pieces[count].literalLength;
    ((textLengths[index] = arguments[index].kind == ArgumentKind::text ? std::strlen(textOf(arguments[index])) : 0,
      room += roomFor(pieces[index].conversion, arguments[index], textLengths[index])),
     ...);
    if (room > out.buffer.size()) {
        // Copies, so that the originals never escape and stay constants.
        std::array<Piece, count + 1> piecesCopy{};
        std::copy(pieces.begin(), pieces.end(), piecesCopy.begin());
        const std::array<Argument, count> argumentsCopy = arguments;
        const std::array<std::size_t, count> textLengthsCopy = textLengths;
        writePieceByPiece(out, format, piecesCopy, argumentsCopy, textLengthsCopy);
        return;
    }
    char* const start = reserveOutput(out, room);
    char* next = start;
    ((next = putArgument(put(next, literalOf(format, pieces[index])), pieces[index].conversion, arguments[index],
                         textLengths[index])),
     ...);
    next = put(next, literalOf(format, pieces[count]));
    commitOutput(out, static_cast<std::size_t>(next - start));
}

}  // namespace formatting

template <typename... Args>
[[gnu::always_inline]] inline void print(Output& out, Format<Args...> format, Args... arguments)
{
    const std::array<formatting::Argument, sizeof...(Args)> packed{formatting::argumentOf(arguments)...};
    formatting::printArguments(out, format.text(), format.pieces(), packed, std::index_sequence_for<Args...>{});
}

}  // namespace disklens
