/*
 * Checks the CRC-32 routines against fixed check values and against referenceCrc, which stands for
 * the definition. Pieces of many lengths and offsets go through crc32Update and through each
 * computing method the processor offers. Other tests cover which method stands in for an
 * unavailable one, and two ways to build a checksum from parts: handing one piece's result to the
 * next, and combining per-chunk registers with the bytes around them.
 */
#include "builder/image_builder.h"
#include "common/crc32.h"
#include "common/crc32_chunks.h"
#include "common/crc32_methods.h"
#include "reference_crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {
namespace {

using testing::referenceCrc;

// Views the characters in place, so the text must outlive the span. A literal's closing zero is
// left out: "123456789" gives nine bytes.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, KnownCheckValues)
{
    // Fixed results keep this test independent of referenceCrc, so a mistake shared by both
    // implementations would still show.
    EXPECT_EQ(crc32Update(bytesOf("123456789"), 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update(bytesOf(""), 0), 0u);
    EXPECT_EQ(crc32Update(bytesOf("The quick brown fox jumps over the lazy dog"), 0), 0x414FA339u);
    const std::vector<std::uint8_t> zeros(32, 0);
    EXPECT_EQ(crc32Update(zeros, 0), 0x190A55ADu);
}

TEST(Crc32, AgreesWithBytewiseDefinitionAtEveryLengthAndAlignment)
{
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 37 + 11);
    // Starts 0 to 16 cover each offset modulo 16, and since 7 shares no factor with 16, the
    // lengths reach each remainder modulo 16 too.
    for (std::size_t start = 0; start < 17; ++start)
        for (std::size_t length = 0; start + length <= bytes.size(); length += 7) {
            const std::span<const std::uint8_t> piece(bytes.data() + start, length);
            ASSERT_EQ(crc32Update(piece, 0x12345678u), referenceCrc(piece, 0x12345678u))
                << "start " << start << " length " << length;
        }
}

constexpr std::array<Crc32Method, crc32MethodCount> allMethods = {
    Crc32Method::slicingBy16, Crc32Method::carrylessFolding, Crc32Method::wideCarrylessFolding};

const char* nameOf(Crc32Method method)
{
    // Indexed by the enumerator's value, so the names must stand in the enumerators' order; an
    // entry left out would be a null pointer.
    constexpr std::array<const char*, crc32MethodCount> names = {"slicing by 16", "carry-less folding",
                                                                 "wide carry-less folding"};
    return names[static_cast<std::size_t>(method)];
}

// Pieces of every length up to ten 64-byte folds and a few long ones, at
// three alignments: each checksummed by `method` as the definition does.
void expectAgreement(Crc32Method method)
{
    const auto bytes = vqdbuild::pseudoRandom(70016, 7);  // room for the longest piece at the largest start
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 640; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {1023u, 1024u, 1025u, 12540u, 65536u, 69999u})
        lengths.push_back(length);
    for (const std::size_t start : {0u, 1u, 15u})
        for (const std::size_t length : lengths) {
            const std::span<const std::uint8_t> piece(bytes.data() + start, length);
            // A failed ASSERT leaves only this function, so the caller still goes on to the next
            // method after a mismatch.
            ASSERT_EQ(crc32UpdateWith(method, piece, 0xA5A5A5A5u), referenceCrc(piece, 0xA5A5A5A5u))
                << nameOf(method) << ", start " << start << " length " << length;
        }
}

TEST(Crc32, EveryMethodAgreesWithTheDefinition)
{
    std::string leftOut;
    for (const Crc32Method method : allMethods) {
        if (!canUse(method)) {
            leftOut += leftOut.empty() ? nameOf(method) : std::string(", ") + nameOf(method);
            continue;
        }
        expectAgreement(method);
    }
    if (!leftOut.empty()) {
        RecordProperty("left_out", leftOut);
        std::cout << "left out, as this processor lacks them: " << leftOut << "\n";
    }
}

// Each method forced off: what is asked for it falls back to the next
// narrower method there, and slicing by 16 is there whatever the set says.
TEST(Crc32, FallsBackToTheNextNarrowerMethod)
{
    using enum Crc32Method;
    struct Case {
        Crc32Method off;
        std::array<Crc32Method, crc32MethodCount> taken;  // for each method asked
    };
    // Each row's results are indexed by the method asked for. With carrylessFolding off, asking
    // for it takes slicingBy16, while wideCarrylessFolding is still available and is taken
    // unchanged.
    const std::array<Case, crc32MethodCount> cases = {{
        {slicingBy16, {slicingBy16, carrylessFolding, wideCarrylessFolding}},
        {carrylessFolding, {slicingBy16, slicingBy16, wideCarrylessFolding}},
        {wideCarrylessFolding, {slicingBy16, carrylessFolding, carrylessFolding}},
    }};
    for (const Case& forced : cases) {
        Crc32Methods available;
        available.set().reset(static_cast<std::size_t>(forced.off));
        for (const Crc32Method asked : allMethods)
            EXPECT_EQ(crc32FallbackFor(asked, available), forced.taken[static_cast<std::size_t>(asked)])
                << nameOf(asked) << " asked, " << nameOf(forced.off) << " off";
    }
    EXPECT_EQ(crc32FallbackFor(wideCarrylessFolding, Crc32Methods{}), slicingBy16);
}

// A block checksummed from the registers of its whole chunks and the bytes of
// its two ends is the block checksummed whole, however it falls on the chunks.
TEST(Crc32, OverChunksAgreesWithThePieceWhole)
{
    const auto bytes = vqdbuild::pseudoRandom(7 * crc32ChunkSize, 11);  // the longest head and tail, five chunks
    for (const std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{15}, crc32ChunkSize - 1})
        for (std::size_t chunks = 0; chunks <= 5; ++chunks)
            for (const std::size_t tail : {std::size_t{0}, std::size_t{3}, std::size_t{64}, crc32ChunkSize - 1}) {
                const std::span<const std::uint8_t> whole(bytes.data(), head + chunks * crc32ChunkSize + tail);
                std::vector<std::uint32_t> registers(chunks);
                // The span still includes the tail; registers has one place for each whole chunk,
                // and the tail's bytes go in separately below.
                crc32ChunkRegisters(whole.subspan(head), crc32ChunkSize, registers);
                // The registers are computed once and serve both previous values, so they must not
                // depend on what came before the block.
                for (const std::uint32_t previous : {0u, 0xA5A5A5A5u})
                    ASSERT_EQ(crc32OverChunks(previous, whole.first(head), registers, whole.last(tail)),
                              crc32Update(whole, previous))
                        << "head " << head << " chunks " << chunks << " tail " << tail;
            }
}

TEST(Crc32, ContinuesOverConsecutivePieces)
{
    // Both ends of the range matter: split 0 passes an empty first piece and the last split an
    // empty second one, and neither may change the checksum.
    const auto whole = bytesOf("123456789, and a few more bytes past the first sixteen");
    for (std::size_t split = 0; split <= whole.size(); ++split)
        EXPECT_EQ(crc32Update(whole.subspan(split), crc32Update(whole.first(split), 0)), referenceCrc(whole, 0))
            << "split at " << split;
}

}  // namespace
}  // namespace disklens
