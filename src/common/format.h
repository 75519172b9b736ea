// printf-style formatting, checked at compile time. The listing's lines use a
// small subset of printf: flags '-' and '0', a width, and the conversions
// d (int), u, x, X (unsigned, or a narrower unsigned type), s (const char*)
// and c (char). A format is
// checked against the types of its arguments when the program is compiled, so
// a wrong conversion cannot build, and split into its pieces there too, so
// that writing it costs no parsing and none of vsnprintf's set-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

namespace disklens {

struct Output;

namespace formatting {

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

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    unsigned width = 0;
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
    while (*next >= '0' && *next <= '9')
        conversion.width = conversion.width * 10 + static_cast<unsigned>(*next++ - '0');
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

// Not constexpr: reaching it while a format is checked stops the compilation.
void formatDoesNotMatchItsArguments();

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

void formatArguments(Output& out, const char* format, std::span<const Piece> pieces,
                     std::span<const Argument> arguments);

}  // namespace formatting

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

template <typename... Args>
void print(Output& out, Format<Args...> format, Args... arguments)
{
    const std::array<formatting::Argument, sizeof...(Args)> packed{formatting::argumentOf(arguments)...};
    formatting::formatArguments(out, format.text(), format.pieces(), packed);
}

}  // namespace disklens
