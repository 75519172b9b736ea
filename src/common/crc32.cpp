#include "common/crc32.h"

#include "common/crc32_methods.h"
#include "common/crc32_polynomial.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DISKLENS_HAS_CARRYLESS_FOLDING 1
#include <immintrin.h>
#endif

namespace disklens {
namespace {

constexpr std::size_t sliceCount = 16;

using SliceTables = std::array<std::array<std::uint32_t, 256>, sliceCount>;

// Table 0 is the classic byte-at-a-time table; table k advances a byte that
// still has k more bytes to pass through the register, so sixteen bytes fold
// in with sixteen independent lookups.
consteval SliceTables makeSliceTables()
{
    SliceTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc32polynomial::timesX(crc);
        tables[0][byte] = crc;
    }
    for (std::size_t slice = 1; slice < sliceCount; ++slice)
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t previous = tables[slice - 1][byte];
            tables[slice][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
        }
    return tables;
}

constexpr SliceTables tables = makeSliceTables();

static_assert(tables[0][1] == 0x77073096u && tables[0][255] == 0x2D02EF8Du);

inline std::uint32_t loadLittleEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// The register (the checksum before its final complement) carried over `bytes`.
std::uint32_t sliceBy16(const std::uint8_t* next, std::size_t left, std::uint32_t crc)
{
    while (left >= sliceCount) {
        const std::uint32_t a = loadLittleEndian32(next) ^ crc;
        const std::uint32_t b = loadLittleEndian32(next + 4);
        const std::uint32_t c = loadLittleEndian32(next + 8);
        const std::uint32_t d = loadLittleEndian32(next + 12);
        crc = tables[15][a & 0xFF] ^ tables[14][(a >> 8) & 0xFF] ^ tables[13][(a >> 16) & 0xFF] ^ tables[12][a >> 24] ^
              tables[11][b & 0xFF] ^ tables[10][(b >> 8) & 0xFF] ^ tables[9][(b >> 16) & 0xFF] ^ tables[8][b >> 24] ^
              tables[7][c & 0xFF] ^ tables[6][(c >> 8) & 0xFF] ^ tables[5][(c >> 16) & 0xFF] ^ tables[4][c >> 24] ^
              tables[3][d & 0xFF] ^ tables[2][(d >> 8) & 0xFF] ^ tables[1][(d >> 16) & 0xFF] ^ tables[0][d >> 24];
        next += sliceCount;
        left -= sliceCount;
    }
    // A record header's 12 bytes and the ends of longer pieces: four at a time, then one.
    for (; left >= 4; next += 4, left -= 4) {
        const std::uint32_t a = loadLittleEndian32(next) ^ crc;
        crc = tables[3][a & 0xFF] ^ tables[2][(a >> 8) & 0xFF] ^ tables[1][(a >> 16) & 0xFF] ^ tables[0][a >> 24];
    }
    while (left-- > 0)
        crc = tables[0][(crc ^ *next++) & 0xFFu] ^ (crc >> 8);
    return crc;
}

#if DISKLENS_HAS_CARRYLESS_FOLDING

// Folds 64 bytes at a time in four 128-bit lanes with carry-less multiplies,
// then reduces to 32 bits (Barrett), as in Intel's paper on CRC computation
// with PCLMULQDQ. The constants are derived from the polynomial.

constexpr std::uint64_t normalPolynomial = crc32polynomial::withTopTerm();

constexpr std::uint64_t reflected(std::uint64_t value, int bits)
{
    std::uint64_t result = 0;
    for (int bit = 0; bit < bits; ++bit)
        if (((value >> bit) & 1u) != 0)
            result |= std::uint64_t{1} << (bits - 1 - bit);
    return result;
}

// x^power mod P, shifted by one, as the folds use it.
constexpr std::uint64_t foldConstant(int power)
{
    return std::uint64_t{crc32polynomial::xToThe(static_cast<std::uint64_t>(power))} << 1;
}

// floor(x^64 / P), reflected over its 33 bits: long division, one dividend
// bit shifted in at a time.
constexpr std::uint64_t barrettQuotient()
{
    std::uint64_t remainder = 0;
    std::uint64_t quotient = 0;
    for (int bit = 64; bit >= 0; --bit) {
        remainder = (remainder << 1) | (bit == 64 ? 1u : 0u);
        if (((remainder >> 32) & 1u) != 0) {
            remainder ^= normalPolynomial;
            quotient |= std::uint64_t{1} << bit;  // only bits 32 and below get here
        }
    }
    return reflected(quotient, 33);
}

constexpr std::uint64_t k1 = foldConstant(4 * 128 + 32), k2 = foldConstant(4 * 128 - 32);
constexpr std::uint64_t k3 = foldConstant(128 + 32), k4 = foldConstant(128 - 32), k5 = foldConstant(64);
constexpr std::uint64_t reflectedPolynomialWithTop = reflected(normalPolynomial, 33);
constexpr std::uint64_t barrettConstant = barrettQuotient();
static_assert(k1 == 0x154442BD4u && k2 == 0x1C6E41596u && k5 == 0x163CD6124u);
static_assert(k3 == 0x1751997D0u && k4 == 0x0CCAA009Eu);
static_assert(reflectedPolynomialWithTop == 0x1DB710641u && barrettConstant == 0x1F7011641u);

#define DISKLENS_CARRYLESS __attribute__((target("pclmul,sse2")))

DISKLENS_CARRYLESS __m128i load(const std::uint8_t* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Moves `lane` 512 bits (k1k2) or 128 bits (k3k4) further on and adds `data`.
DISKLENS_CARRYLESS __m128i fold(__m128i lane, __m128i constants, __m128i data)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x11), data),
                         _mm_clmulepi64_si128(lane, constants, 0x00));
}

// Folds the 16-byte blocks that follow into the lane `x1`, which stands for
// every byte before `next`, and reduces it to the register.
DISKLENS_CARRYLESS std::uint32_t finishFolding(__m128i x1, const std::uint8_t* next, std::size_t left)
{
    const __m128i k3k4 = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));
    const __m128i k5Lane = _mm_set_epi64x(0, static_cast<long long>(k5));
    const __m128i polynomial =
        _mm_set_epi64x(static_cast<long long>(barrettConstant), static_cast<long long>(reflectedPolynomialWithTop));
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    while (left >= 16) {
        x1 = fold(x1, k3k4, load(next));
        next += 16;
        left -= 16;
    }

    // 128 bits to 64.
    __m128i x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5Lane, 0x00), x2);

    // Barrett reduction to 32 bits.
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polynomial, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), polynomial, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// Takes at least 64 bytes, a multiple of 16, and the register; returns the register.
DISKLENS_CARRYLESS std::uint32_t foldBy4(const std::uint8_t* next, std::size_t left, std::uint32_t crc)
{
    const __m128i k1k2 = _mm_set_epi64x(static_cast<long long>(k2), static_cast<long long>(k1));
    const __m128i k3k4 = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));

    __m128i x1 = _mm_xor_si128(load(next), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(next + 16);
    __m128i x3 = load(next + 32);
    __m128i x4 = load(next + 48);
    next += 64;
    left -= 64;

    while (left >= 64) {
        x1 = fold(x1, k1k2, load(next));
        x2 = fold(x2, k1k2, load(next + 16));
        x3 = fold(x3, k1k2, load(next + 32));
        x4 = fold(x4, k1k2, load(next + 48));
        next += 64;
        left -= 64;
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    return finishFolding(x1, next, left);
}

// The same folding on 256-bit lanes, where the processor multiplies two
// 128-bit lanes at once: four registers, 128 bytes a step.
#define DISKLENS_WIDE_CARRYLESS __attribute__((target("vpclmulqdq,avx2,pclmul,sse2")))

constexpr std::uint64_t k1024High = foldConstant(1024 - 32), k1024Low = foldConstant(1024 + 32);
constexpr std::uint64_t k256High = foldConstant(256 - 32), k256Low = foldConstant(256 + 32);

DISKLENS_WIDE_CARRYLESS __m256i loadWide(const std::uint8_t* bytes)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

DISKLENS_WIDE_CARRYLESS __m256i foldWide(__m256i lane, __m256i constants, __m256i data)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lane, constants, 0x11), data),
                            _mm256_clmulepi64_epi128(lane, constants, 0x00));
}

// Takes at least 128 bytes, a multiple of 16, and the register; returns the register.
DISKLENS_WIDE_CARRYLESS std::uint32_t foldBy4Wide(const std::uint8_t* next, std::size_t left, std::uint32_t crc)
{
    const __m256i k1024 = _mm256_set_epi64x(static_cast<long long>(k1024High), static_cast<long long>(k1024Low),
                                            static_cast<long long>(k1024High), static_cast<long long>(k1024Low));
    const __m256i k256 = _mm256_set_epi64x(static_cast<long long>(k256High), static_cast<long long>(k256Low),
                                           static_cast<long long>(k256High), static_cast<long long>(k256Low));
    const __m128i k3k4 = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));

    __m256i y1 = _mm256_xor_si256(loadWide(next), _mm256_setr_epi32(static_cast<int>(crc), 0, 0, 0, 0, 0, 0, 0));
    __m256i y2 = loadWide(next + 32);
    __m256i y3 = loadWide(next + 64);
    __m256i y4 = loadWide(next + 96);
    next += 128;
    left -= 128;

    while (left >= 128) {
        y1 = foldWide(y1, k1024, loadWide(next));
        y2 = foldWide(y2, k1024, loadWide(next + 32));
        y3 = foldWide(y3, k1024, loadWide(next + 64));
        y4 = foldWide(y4, k1024, loadWide(next + 96));
        next += 128;
        left -= 128;
    }
    y1 = foldWide(y1, k256, y2);
    y1 = foldWide(y1, k256, y3);
    y1 = foldWide(y1, k256, y4);
    const __m128i x1 = fold(_mm256_castsi256_si128(y1), k3k4, _mm256_extracti128_si256(y1, 1));
    return finishFolding(x1, next, left);
}

#endif

}  // namespace

Crc32Methods hostCrc32Methods()
{
    static const Crc32Methods host = [] {
        Crc32Methods methods;
        methods.set(static_cast<std::size_t>(Crc32Method::slicingBy16));
#if DISKLENS_HAS_CARRYLESS_FOLDING
        const bool narrow = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
        methods.set(static_cast<std::size_t>(Crc32Method::carrylessFolding), narrow);
        methods.set(static_cast<std::size_t>(Crc32Method::wideCarrylessFolding),
                    narrow && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"));
#endif
        return methods;
    }();
    return host;
}

namespace {

// The register carried over `bytes` by `method`, which this processor has.
std::uint32_t carried(Crc32Method method, const std::uint8_t* next, std::size_t left, std::uint32_t crc)
{
#if DISKLENS_HAS_CARRYLESS_FOLDING
    const std::size_t folded = left - left % 16;
    if (method == Crc32Method::wideCarrylessFolding && left >= 256) {
        crc = foldBy4Wide(next, folded, crc);
        next += folded;
        left -= folded;
    } else if (method != Crc32Method::slicingBy16 && left >= 64) {
        crc = foldBy4(next, folded, crc);
        next += folded;
        left -= folded;
    }
#else
    (void)method;
#endif
    return sliceBy16(next, left, crc);
}

Crc32Method fastestMethod()
{
    static const Crc32Method fastest = crc32FallbackFor(Crc32Method::wideCarrylessFolding, hostCrc32Methods());
    return fastest;
}

}  // namespace

std::uint32_t crc32UpdateWith(Crc32Method method, std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    return ~carried(crc32FallbackFor(method, hostCrc32Methods()), bytes.data(), bytes.size(), ~previous);
}

std::uint32_t crc32Update(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    // A record header or a short body: too short for any folding.
    if (bytes.size() < 64)
        return ~sliceBy16(bytes.data(), bytes.size(), ~previous);
    return ~carried(fastestMethod(), bytes.data(), bytes.size(), ~previous);
}

void crc32ChunkRegisters(std::span<const std::uint8_t> bytes, std::size_t chunkSize, std::span<std::uint32_t> registers)
{
    const Crc32Method method = fastestMethod();
    for (std::size_t chunk = 0; chunk < registers.size(); ++chunk)
        registers[chunk] = carried(method, bytes.data() + chunk * chunkSize, chunkSize, 0);
}

}  // namespace disklens
