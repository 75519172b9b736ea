#include "listeners/text/hex_dump.h"

#include "common/format.h"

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
// "     " offset "  " hex column " " characters "\n"; an offset takes at most 20 digits.
constexpr std::size_t longestLine = 5 + 20 + 2 + hexColumnWidth + 1 + bytesPerLine + 1;

// Two lower-case hex digits and a blank, with a spare fourth byte so that each
// entry is stored as one 32-bit word; the next entry overwrites the spare.
consteval std::array<std::array<char, 4>, 256> makeHexTriples()
{
    std::array<std::array<char, 4>, 256> triples{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        triples[byte] = {formatting::lowerHexDigits[byte >> 4], formatting::lowerHexDigits[byte & 0x0F], ' ', ' '};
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

// The portable writer: one line of up to sixteen bytes.
char* writeLine(char* next, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset)
{
    std::memset(next, ' ', 5);
    next += 5;
    const std::size_t digits = std::max<std::size_t>(5, formatting::decimalLength(offset));
    std::memset(next, '0', digits);
    next += digits;
    formatting::putDecimalEndingAt(next, offset);
    next[0] = ' ';
    next[1] = ' ';
    next += 2;
    for (std::size_t index = 0; index < count; ++index)
        std::memcpy(next + 3 * index, hexTriples[bytes[index]].data(), 4);
    std::memset(next + 3 * count, ' ', hexColumnWidth + 1 - 3 * count);
    next += hexColumnWidth + 1;
    for (std::size_t index = 0; index < count; ++index)
        next[index] = shownCharacters[bytes[index]];
    next[count] = '\n';
    return next + count + 1;
}

void dumpPortable(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    for (std::size_t index = 0; index < bytes.size(); index += bytesPerLine) {
        const std::size_t count = std::min(bytesPerLine, bytes.size() - index);
        char* line = reserveOutput(out, longestLine);
        commitOutput(
            out, static_cast<std::size_t>(writeLine(line, bytes.data() + index, count, firstOffset + index) - line));
    }
}

#if DISKLENS_HAS_SSSE3_LINES

// The offset column kept as packed decimal, four bits a digit, and stepped by
// sixteen in a register: no division from one line to the next. Sixteen
// digits hold every offset below 10^16.
struct PackedOffset {
    std::uint64_t digits;

    static constexpr std::uint64_t limit = 10'000'000'000'000'000 - bytesPerLine;

    explicit PackedOffset(std::uint64_t number) : digits(0)
    {
        for (unsigned shift = 0; number != 0; shift += 4, number /= 10)
            digits |= (number % 10) << shift;
    }

    std::size_t length() const { return std::max<std::size_t>(5, (std::bit_width(digits) + 3) / 4); }

    void advance()
    {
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

__m128i load16(const void* bytes)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

__attribute__((target("ssse3"))) char* writeFullLineSsse3(char* next, const std::uint8_t* bytes,
                                                          const PackedOffset& offset)
{
    // "     " offset "  "
    const std::size_t length = offset.length();
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(offset.digits));
    const __m128i offsetDigits = _mm_add_epi8(
        _mm_unpacklo_epi8(_mm_and_si128(packed, lowNibbles), _mm_and_si128(_mm_srli_epi16(packed, 4), lowNibbles)),
        _mm_set1_epi8('0'));
    std::memset(next, ' ', 5);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 5),
                     _mm_or_si128(_mm_shuffle_epi8(offsetDigits, load16(offsetMasks.order[length].data())),
                                  load16(offsetMasks.blanks[length].data())));
    next += 5 + length;
    next[0] = ' ';  // the vector holds these blanks too, but for offsets of 15 and 16 digits
    next[1] = ' ';
    next += 2;

    const __m128i line = load16(bytes);
    const __m128i digits = load16(formatting::lowerHexDigits);
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(line, 4), lowNibbles));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(line, lowNibbles));
    const __m128i first = _mm_unpacklo_epi8(high, low);
    const __m128i second = _mm_unpackhi_epi8(high, low);
    for (std::size_t chunk = 0; chunk < 3; ++chunk) {
        const __m128i column =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, load16(hexColumnMasks.fromFirst[chunk].data())),
                                      _mm_shuffle_epi8(second, load16(hexColumnMasks.fromSecond[chunk].data()))),
                         load16(hexColumnMasks.blanks[chunk].data()));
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

void dumpSsse3(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    const std::size_t fullLines = bytes.size() / bytesPerLine;
    PackedOffset offset(firstOffset);
    for (std::size_t line = 0; line < fullLines; ++line) {
        char* start = reserveOutput(out, longestLine);
        commitOutput(out, static_cast<std::size_t>(
                              writeFullLineSsse3(start, bytes.data() + line * bytesPerLine, offset) - start));
        offset.advance();
    }
    const std::size_t done = fullLines * bytesPerLine;
    dumpPortable(out, bytes.subspan(done), firstOffset + done);
}

#endif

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
#if DISKLENS_HAS_SSSE3_LINES
    if (writer == HexLineWriter::ssse3 && hasSsse3() && firstOffset <= PackedOffset::limit - bytes.size()) {
        dumpSsse3(out, bytes, firstOffset);
        return;
    }
#else
    static_cast<void>(writer);
#endif
    dumpPortable(out, bytes, firstOffset);
}

void hexDump(Output& out, StreamBytes bytes, std::uint64_t firstOffset)
{
    hexDumpWith(hasSsse3() ? HexLineWriter::ssse3 : HexLineWriter::portable, out, bytes, firstOffset);
}

}  // namespace disklens
