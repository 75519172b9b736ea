#include "trackdata/hex_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DISKLENS_HAS_SSSE3_LINES 1
#include <immintrin.h>
#endif

namespace disklens {
namespace {

constexpr std::size_t bytesPerLine = 16;
constexpr std::size_t hexColumnWidth = bytesPerLine * 3;
// "     " offset "  " hex column " " characters "\n"; an offset takes at most 11 characters.
constexpr std::size_t offsetRoom = 12;
constexpr std::size_t longestLine = 5 + offsetRoom + 2 + hexColumnWidth + 1 + bytesPerLine + 1;

// Two lower-case hex digits and a blank, with a spare fourth byte so that each
// entry is stored as one 32-bit word; the next entry overwrites the spare.
consteval std::array<std::array<char, 4>, 256> makeHexTriples()
{
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 4>, 256> triples{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        triples[byte] = {digits[byte >> 4], digits[byte & 0x0F], ' ', ' '};
    return triples;
}

constexpr auto hexTriples = makeHexTriples();

// Bytes 32 to 127 stand for themselves (127 included), every other one is a
// dot. A table, not a comparison: image bytes are random enough to defeat any
// branch predictor.
consteval std::array<char, 256> makeShownCharacters()
{
    std::array<char, 256> shown{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        shown[byte] = (byte >= 32 && byte <= 127) ? static_cast<char>(byte) : '.';
    return shown;
}

constexpr auto shownCharacters = makeShownCharacters();

// The offset column is "%05d" of the position's signed 32-bit value. While
// that is not negative it is also kept as packed decimal, four bits a digit,
// and stepped by sixteen in a register: no division and no digit stored only
// to be read back.
struct OffsetColumn {
    std::uint32_t value;
    std::uint64_t digits;

    explicit OffsetColumn(std::uint32_t first) : value(first), digits(packedDecimal(first)) {}

    static std::uint64_t packedDecimal(std::uint32_t number)
    {
        std::uint64_t packed = 0;
        for (unsigned shift = 0; number != 0; shift += 4, number /= 10)
            packed |= std::uint64_t{number % 10} << shift;
        return packed;
    }

    bool negative() const { return value > 0x7FFFFFFFu; }
    std::size_t length() const { return std::max<std::size_t>(5, (std::bit_width(digits) + 3) / 4); }

    void advance()
    {
        value += bytesPerLine;
        if (value < bytesPerLine) {  // wrapped round 2^32
            digits = packedDecimal(value);
            return;
        }
        // Packed decimal addition of 0x16: add six to every digit so that a
        // digit's carry comes out where a decimal carry would, then take the six
        // back from every digit that did not carry.
        const std::uint64_t biased = digits + 0x0666666666666666u;
        const std::uint64_t sum = biased + 0x16;
        const std::uint64_t carries = sum ^ biased ^ 0x16;
        const std::uint64_t noCarry = ~carries & 0x1111111111111110u;
        digits = sum - ((noCarry >> 2) | (noCarry >> 3));
    }
};

// "%05d" of a negative value; only images past 2 GiB get here.
char* putNegativeOffset(char* next, std::uint32_t value)
{
    std::uint32_t magnitude = 0u - value;
    char digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    *next++ = '-';
    // The sign counts towards the width of five.
    for (std::size_t width = 1 + count; width < 5; ++width)
        *next++ = '0';
    while (count > 0)
        *next++ = digits[--count];
    return next;
}

// "     " offset "  ": returns where the hex column starts.
char* putOffsetColumn(char* next, const OffsetColumn& offset)
{
    std::memset(next, ' ', 5);
    next += 5;
    if (offset.negative()) {
        next = putNegativeOffset(next, offset.value);
    } else {
        // Digits above the eighth one at a time, the last eight at once: their
        // nibbles spread to bytes, most significant first (the bytes after
        // the last digit are overwritten by what follows).
        const std::size_t length = offset.length();
        const std::size_t high = length > 8 ? length - 8 : 0;
        for (std::size_t index = 0; index < high; ++index)
            next[index] = static_cast<char>('0' + ((offset.digits >> (4 * (length - 1 - index))) & 0x0F));
        std::uint64_t low = static_cast<std::uint32_t>(offset.digits);
        low = (low | low << 16) & 0x0000FFFF0000FFFFu;
        low = (low | low << 8) & 0x00FF00FF00FF00FFu;
        low = (low | low << 4) & 0x0F0F0F0F0F0F0F0Fu;
        low = (low << (8 * (8 - (length - high)))) + 0x3030303030303030u;
        for (std::size_t index = 0; index < 8; ++index)
            next[high + index] = static_cast<char>(low >> (56 - 8 * index));
        next += length;
    }
    next[0] = ' ';
    next[1] = ' ';
    return next + 2;
}

// `count` is a template argument for full lines, so that their loops unroll.
template <std::size_t fixedCount>
char* writeLine(char* next, const std::uint8_t* bytes, std::size_t variableCount, const OffsetColumn& offset)
{
    const std::size_t count = fixedCount != 0 ? fixedCount : variableCount;
    next = putOffsetColumn(next, offset);
    for (std::size_t index = 0; index < count; ++index)
        std::memcpy(next + 3 * index, hexTriples[bytes[index]].data(), 4);
    std::memset(next + 3 * count, ' ', hexColumnWidth + 1 - 3 * count);
    next += hexColumnWidth + 1;
    for (std::size_t index = 0; index < count; ++index)
        next[index] = shownCharacters[bytes[index]];
    next[count] = '\n';
    return next + count + 1;
}

#if DISKLENS_HAS_SSSE3_LINES

// Where each of the 48 characters of a full hex column comes from: the
// interleaved digit pairs of bytes 0-7 (first) or 8-15 (second), or a blank.
struct HexColumnMasks {
    std::array<std::array<std::uint8_t, 16>, 3> fromFirst{};
    std::array<std::array<std::uint8_t, 16>, 3> fromSecond{};
    std::array<std::array<std::uint8_t, 16>, 3> blanks{};
};

consteval HexColumnMasks makeHexColumnMasks()
{
    constexpr std::uint8_t none = 0x80;  // pshufb writes a zero
    HexColumnMasks masks{};
    for (std::size_t column = 0; column < hexColumnWidth; ++column) {
        const std::size_t chunk = column / 16;
        const std::size_t lane = column % 16;
        const std::size_t byte = column / 3;
        const std::size_t digit = column % 3;
        masks.fromFirst[chunk][lane] = none;
        masks.fromSecond[chunk][lane] = none;
        if (digit == 2) {
            masks.blanks[chunk][lane] = ' ';
            continue;
        }
        const auto source = static_cast<std::uint8_t>((2 * byte + digit) % 16);
        (byte < 8 ? masks.fromFirst : masks.fromSecond)[chunk][lane] = source;
    }
    return masks;
}

constexpr HexColumnMasks hexColumnMasks = makeHexColumnMasks();

__m128i loadMask(const std::array<std::uint8_t, 16>& mask)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask.data()));
}

// Digit order and blanks for an offset of each length: the packed digits
// arrive least significant first and leave most significant first.
struct OffsetMasks {
    std::array<std::array<std::uint8_t, 16>, 17> order{};
    std::array<std::array<std::uint8_t, 16>, 17> blanks{};
};

consteval OffsetMasks makeOffsetMasks()
{
    OffsetMasks masks{};
    for (std::size_t length = 0; length <= 16; ++length) {
        for (std::size_t lane = 0; lane < 16; ++lane) {
            const bool digit = lane < length;
            masks.order[length][lane] = digit ? static_cast<std::uint8_t>(length - 1 - lane) : 0x80;
            masks.blanks[length][lane] = digit ? 0 : ' ';
        }
    }
    return masks;
}

constexpr OffsetMasks offsetMasks = makeOffsetMasks();

__attribute__((target("ssse3"))) char* putOffsetColumnSsse3(char* next, const OffsetColumn& offset)
{
    if (offset.negative())
        return putOffsetColumn(next, offset);
    const std::size_t length = offset.length();
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(offset.digits));
    const __m128i digits = _mm_add_epi8(
        _mm_unpacklo_epi8(_mm_and_si128(packed, lowNibbles), _mm_and_si128(_mm_srli_epi16(packed, 4), lowNibbles)),
        _mm_set1_epi8('0'));
    const __m128i text = _mm_or_si128(_mm_shuffle_epi8(digits, loadMask(offsetMasks.order[length])),
                                      loadMask(offsetMasks.blanks[length]));
    std::memset(next, ' ', 5);
    // The blanks after the digits include the two before the hex column.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 5), text);
    return next + 5 + length + 2;
}

__attribute__((target("ssse3"))) char* writeFullLineSsse3(char* next, const std::uint8_t* bytes,
                                                          const OffsetColumn& offset)
{
    next = putOffsetColumnSsse3(next, offset);

    const __m128i line = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i digits =
        _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(line, 4), lowNibbles));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(line, lowNibbles));
    const __m128i first = _mm_unpacklo_epi8(high, low);
    const __m128i second = _mm_unpackhi_epi8(high, low);
    for (std::size_t chunk = 0; chunk < 3; ++chunk) {
        const __m128i column =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, loadMask(hexColumnMasks.fromFirst[chunk])),
                                      _mm_shuffle_epi8(second, loadMask(hexColumnMasks.fromSecond[chunk]))),
                         loadMask(hexColumnMasks.blanks[chunk]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 16 * chunk), column);
    }
    next += hexColumnWidth;
    *next++ = ' ';

    // Signed, bytes 128-255 are negative: 32..127 is exactly "greater than 31".
    const __m128i shown = _mm_cmpgt_epi8(line, _mm_set1_epi8(31));
    const __m128i characters = _mm_or_si128(_mm_and_si128(shown, line), _mm_andnot_si128(shown, _mm_set1_epi8('.')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next), characters);
    next[bytesPerLine] = '\n';
    return next + bytesPerLine + 1;
}

#endif

template <HexLineWriter writer>
void dumpLines(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    if (bytes.empty())
        return;
    OffsetColumn offset(listedPosition(firstOffset));
    std::size_t index = 0;
    for (;;) {
        const std::size_t count = std::min(bytesPerLine, bytes.size() - index);
        char* line = reserveOutput(out, longestLine);
        char* end;
        if (count < bytesPerLine)
            end = writeLine<0>(line, bytes.data() + index, count, offset);
#if DISKLENS_HAS_SSSE3_LINES
        else if constexpr (writer == HexLineWriter::ssse3)
            end = writeFullLineSsse3(line, bytes.data() + index, offset);
#endif
        else
            end = writeLine<bytesPerLine>(line, bytes.data() + index, count, offset);
        commitOutput(out, static_cast<std::size_t>(end - line));
        index += count;
        if (index == bytes.size())
            return;
        offset.advance();
    }
}

}  // namespace

bool hasSsse3()
{
#if DISKLENS_HAS_SSSE3_LINES
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
#else
    return false;
#endif
}

void hexDumpWith(HexLineWriter writer, Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    if (writer == HexLineWriter::ssse3 && hasSsse3())
        dumpLines<HexLineWriter::ssse3>(out, bytes, firstOffset);
    else
        dumpLines<HexLineWriter::portable>(out, bytes, firstOffset);
}

void hexDump(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    hexDumpWith(hasSsse3() ? HexLineWriter::ssse3 : HexLineWriter::portable, out, bytes, firstOffset);
}

}  // namespace disklens
