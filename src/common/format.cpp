#include "common/format.h"

#include "common/output.h"

#include <array>
#include <cstring>
#include <string_view>

namespace disklens::formatting {
namespace {

void writeRepeated(Output& out, char filler, std::size_t count)
{
    char* next = reserveOutput(out, count);
    std::memset(next, filler, count);
    commitOutput(out, count);
}

void writeField(Output& out, const Conversion& conversion, std::string_view sign, std::string_view body, bool number)
{
    const std::size_t length = sign.size() + body.size();
    if (conversion.width <= length) {
        writeText(out, sign);
        writeText(out, body);
        return;
    }
    const std::size_t padding = conversion.width > length ? conversion.width - length : 0;
    const bool zeroFill = number && conversion.zeroPad && !conversion.leftAlign;
    if (padding > 0 && !conversion.leftAlign && !zeroFill)
        writeRepeated(out, ' ', padding);
    writeText(out, sign);
    if (padding > 0 && zeroFill)
        writeRepeated(out, '0', padding);
    writeText(out, body);
    if (padding > 0 && conversion.leftAlign)
        writeRepeated(out, ' ', padding);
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

constexpr std::array<char, 200> digitPairs = makeDigitPairs();

// Digits are written backwards from the end of `digits`, two at a time; the
// bases are constants so that no division instruction is needed.
std::string_view decimalDigits(unsigned value, char (&digits)[16])
{
    char* start = digits + sizeof digits;
    while (value >= 100) {
        start -= 2;
        std::memcpy(start, &digitPairs[2 * std::size_t{value % 100}], 2);
        value /= 100;
    }
    if (value >= 10) {
        start -= 2;
        std::memcpy(start, &digitPairs[2 * std::size_t{value}], 2);
    } else {
        *--start = static_cast<char>('0' + value);
    }
    return {start, static_cast<std::size_t>(digits + sizeof digits - start)};
}

std::string_view hexDigits(unsigned value, bool upperCase, char (&digits)[16])
{
    const char* symbols = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char* start = digits + sizeof digits;
    do {
        *--start = symbols[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    return {start, static_cast<std::size_t>(digits + sizeof digits - start)};
}

void writeArgument(Output& out, const Conversion& conversion, const Argument& argument)
{
    char digits[16];
    switch (conversion.type) {
    case 'd': {
        const int value = argument.signedValue;
        // Negated in unsigned arithmetic, so that INT_MIN has a magnitude too.
        const unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        writeField(out, conversion, value < 0 ? "-" : "", decimalDigits(magnitude, digits), true);
        break;
    }
    case 'u':
        writeField(out, conversion, "", decimalDigits(argument.unsignedValue, digits), true);
        break;
    case 'x':
    case 'X':
        writeField(out, conversion, "", hexDigits(argument.unsignedValue, conversion.type == 'X', digits), true);
        break;
    case 's':
        writeField(out, conversion, "", argument.textValue != nullptr ? argument.textValue : "(null)", false);
        break;
    default:  // 'c'
        writeField(out, conversion, "", {&argument.characterValue, 1}, false);
        break;
    }
}

}  // namespace

void formatArguments(Output& out, const char* format, std::span<const Piece> pieces,
                     std::span<const Argument> arguments)
{
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        writeText(out, {format + pieces[index].literalStart, pieces[index].literalLength});
        writeArgument(out, pieces[index].conversion, arguments[index]);
    }
    writeText(out, {format + pieces.back().literalStart, pieces.back().literalLength});
}

}  // namespace disklens::formatting
