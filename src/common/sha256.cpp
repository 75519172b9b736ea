/*
 * Hashes a message in 64-byte blocks, folding each into eight 32-bit words. update() completes a
 * partly filled pending block first, compresses whole blocks from the input and keeps the tail;
 * finish() pads that tail and writes the words out big-endian. Both go through compress(), which
 * picks the portable routine or the one built on SHA instructions by the method fixed at
 * construction. The two leave the state in the same form.
 */
#include "common/sha256.h"

#include "common/byte_order.h"
#include "common/format.h"
#include "common/sha256_methods.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DISKLENS_HAS_SHA_EXTENSIONS 1
#include <immintrin.h>
#if defined(__clang__)
#include <cpuid.h>
#endif
#endif

namespace disklens {
namespace {

using State = std::array<std::uint32_t, 8>;

constexpr State initialState = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

// Aligned for the extensions method, which adds four at a time.
alignas(16) constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};

// One round, with the eight working variables passed in their order for it:
// rather than shift them all along, the next round takes them one place on.
inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e, std::uint32_t f,
                  std::uint32_t g, std::uint32_t& h, std::uint32_t constantAndWord)
{
    const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choice = g ^ (e & (f ^ g));
    const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    // The bit that at least two of the three share: with a = 1, b = 0, c = 1 both differences are
    // 1, which flips b to 1.
    const std::uint32_t majority = ((a ^ b) & (b ^ c)) ^ b;
    // d must take h before sum0 and majority go in, as it needs the first part of the sum alone;
    // the order of these three lines matters.
    h += sum1 + choice + constantAndWord;
    d += h;
    h += sum0 + majority;
}

void compressPortably(State& state, const std::uint8_t* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        std::array<std::uint32_t, 64> words;
        for (std::size_t index = 0; index < 16; ++index)
            words[index] = loadBigEndian32(blocks + 4 * index);
        for (std::size_t index = 16; index < 64; ++index) {
            const std::uint32_t before15 = words[index - 15];
            const std::uint32_t before2 = words[index - 2];
            const std::uint32_t sigma0 = std::rotr(before15, 7) ^ std::rotr(before15, 18) ^ (before15 >> 3);
            const std::uint32_t sigma1 = std::rotr(before2, 17) ^ std::rotr(before2, 19) ^ (before2 >> 10);
            words[index] = words[index - 16] + sigma0 + words[index - 7] + sigma1;
        }
        // A copy, not references: the rounds change these while state keeps the values they are
        // added to below.
        auto [a, b, c, d, e, f, g, h] = state;
        // Each round writes only its fourth and eighth arguments, which the next call takes as e
        // and a. After eight rounds every name is back in its first place, so the body can repeat.
        for (std::size_t at = 0; at < 64; at += 8) {
            round(a, b, c, d, e, f, g, h, roundConstants[at] + words[at]);
            round(h, a, b, c, d, e, f, g, roundConstants[at + 1] + words[at + 1]);
            round(g, h, a, b, c, d, e, f, roundConstants[at + 2] + words[at + 2]);
            round(f, g, h, a, b, c, d, e, roundConstants[at + 3] + words[at + 3]);
            round(e, f, g, h, a, b, c, d, roundConstants[at + 4] + words[at + 4]);
            round(d, e, f, g, h, a, b, c, roundConstants[at + 5] + words[at + 5]);
            round(c, d, e, f, g, h, a, b, roundConstants[at + 6] + words[at + 6]);
            round(b, c, d, e, f, g, h, a, roundConstants[at + 7] + words[at + 7]);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if DISKLENS_HAS_SHA_EXTENSIONS

// The SHA instructions keep the state as ABEF and CDGH and take two rounds
// at a time; the message schedule runs four words ahead in four registers.

#define DISKLENS_SHA_EXTENSIONS __attribute__((target("sha,sse4.1")))

// Rounds 4q to 4q+3, with `words[q % 4]` holding their message words.
template <std::size_t quad>
DISKLENS_SHA_EXTENSIONS inline __attribute__((always_inline)) void
fourRounds(__m128i& abef, __m128i& cdgh, __m128i (&words)[4], const std::uint8_t* block)
{
    const __m128i bigEndianWords = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i& current = words[quad % 4];
    // Later groups find their words already computed in this register by the groups before them.
    if constexpr (quad < 4)
        current =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * quad)), bigEndianWords);
    __m128i roundInput =
        _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(roundConstants.data() + 4 * quad)));
    // The instruction uses the two low lanes of roundInput and returns the new ABEF, while the old
    // ABEF serves as the new CDGH. The two variables therefore swap roles here and swap back at
    // the second call.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, roundInput);
    // Finishes the next group's words. At quad 3 the alignr joins words 9 to 11 with word 12, the
    // words seven back from 16 to 19; msg2 then adds the part that depends on the words two back.
    if constexpr (quad >= 3 && quad < 15) {
        __m128i& next = words[(quad + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, words[(quad + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, current);
    }
    roundInput = _mm_shuffle_epi32(roundInput, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, roundInput);
    // Starts the words three groups ahead with the parts from sixteen and fifteen back. It
    // overwrites the register that the alignr above reads, so it has to follow that step. Quad 12
    // is the last, as it prepares group 15.
    if constexpr (quad >= 1 && quad < 13) {
        __m128i& later = words[(quad + 3) % 4];
        later = _mm_sha256msg1_epu32(later, current);
    }
}

// The comma fold runs the groups strictly from left to right, which they need because they leave
// schedule words for later ones.
template <std::size_t... quads>
DISKLENS_SHA_EXTENSIONS inline __attribute__((always_inline)) void
allRounds(__m128i& abef, __m128i& cdgh, const std::uint8_t* block, std::index_sequence<quads...>)
{
    __m128i words[4];  // not std::array, which would drop the vector type's alignment attribute
    (fourRounds<quads>(abef, cdgh, words, block), ...);
}

DISKLENS_SHA_EXTENSIONS void compressWithShaExtensions(State& state, const std::uint8_t* blocks, std::size_t count)
{
    // Lanes are named from the high end. After the shuffles the first register holds CDAB and the
    // second EFGH, which the next two lines regroup into ABEF and CDGH.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        allRounds(abef, cdgh, blocks, std::make_index_sequence<16>{});
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the regrouping at the start: the blend gives a to d in memory order and the alignr e
    // to h.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

}  // namespace

bool hasShaExtensions()
{
#if DISKLENS_HAS_SHA_EXTENSIONS
    // Worked out on the first call and kept; initialising a local static is thread safe, so
    // hashers may be built on several threads.
    static const bool available = [] {
#if defined(__clang__)
        // clang's __builtin_cpu_supports does not know "sha": CPUID leaf 7 has it in EBX bit 29.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool sha = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & (1u << 29)) != 0;
#else
        const bool sha = __builtin_cpu_supports("sha");
#endif
        return sha && __builtin_cpu_supports("sse4.1");
    }();
    return available;
#else
    return false;
#endif
}

Sha256::Sha256() : Sha256(hasShaExtensions() ? Sha256Method::shaExtensions : Sha256Method::portable) {}

// Checking the processor here lets compress() go by method_ alone.
Sha256::Sha256(Sha256Method method)
    : state_(initialState), method_(hasShaExtensions() ? method : Sha256Method::portable)
{}

void Sha256::compress(const std::uint8_t* blocks, std::size_t count)
{
#if DISKLENS_HAS_SHA_EXTENSIONS
    if (method_ == Sha256Method::shaExtensions) {
        compressWithShaExtensions(state_, blocks, count);
        return;
    }
#endif
    compressPortably(state_, blocks, count);
}

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    totalBytes_ += bytes.size();
    // With 40 bytes pending, a piece of 100 gives 24 to complete that block, then one whole block
    // goes straight through and 12 bytes wait.
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(blockSize - pendingSize_, bytes.size());
        std::copy_n(bytes.begin(), taken, pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
        pendingSize_ += taken;
        bytes = bytes.subspan(taken);
        // Has to return here: the code below copies to the start of pending_ and would overwrite
        // what is waiting.
        if (pendingSize_ < blockSize)
            return;
        compress(pending_.data(), 1);
        pendingSize_ = 0;
    }
    // Whole blocks straight from the caller's bytes, without a copy.
    const std::size_t wholeBlocks = bytes.size() / blockSize;
    if (wholeBlocks > 0)
        compress(bytes.data(), wholeBlocks);
    const auto rest = bytes.subspan(wholeBlocks * blockSize);
    std::copy(rest.begin(), rest.end(), pending_.begin());
    // Below blockSize after every update, so finish() has room for its first padding byte.
    pendingSize_ = rest.size();
}

Sha256Digest Sha256::finish()
{
    const std::uint64_t bitCount = totalBytes_ * 8;
    constexpr std::size_t lengthAt = blockSize - 8;
    pending_[pendingSize_++] = 0x80;
    // 55 waiting bytes become 56 and leave just enough room for the length; 56 become 57, so this
    // block is zero-filled and the length goes into another.
    if (pendingSize_ > lengthAt) {
        std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_), pending_.end(), std::uint8_t{0});
        compress(pending_.data(), 1);
        pendingSize_ = 0;
    }
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_), pending_.begin() + lengthAt,
              std::uint8_t{0});
    // Most significant byte first: a 3-byte message has 24 bits, so the last byte is 0x18 and the
    // seven before it are 0.
    for (std::size_t index = 0; index < 8; ++index)
        pending_[lengthAt + index] = static_cast<std::uint8_t>(bitCount >> (56 - 8 * index));
    compress(pending_.data(), 1);

    Sha256Digest digest;
    // Digest byte 5 is the second-highest byte of word 1, shifted down by 16.
    for (std::size_t index = 0; index < digest.size(); ++index)
        digest[index] = static_cast<std::uint8_t>(state_[index / 4] >> (24 - 8 * (index % 4)));
    return digest;
}

std::string sha256Hex(const Sha256Digest& digest)
{
    std::string hex(2 * digest.size(), '0');
    for (std::size_t index = 0; index < digest.size(); ++index) {
        hex[2 * index] = formatting::lowerHexDigits[digest[index] >> 4];
        hex[2 * index + 1] = formatting::lowerHexDigits[digest[index] & 0x0F];
    }
    return hex;
}

}  // namespace disklens
