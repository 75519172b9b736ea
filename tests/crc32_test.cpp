/*
 * Checks the CRC-32 code against published values and against a plain reference implementation.
 * The same input is taken by the default routine, by each method the processor can run, in two
 * consecutive pieces, and in chunks that are combined afterwards. In all these forms the previous
 * checksum goes in and the finished one comes out, so a result can be passed straight back in to
 * continue.
 */
#include "builder/image_builder.h"
#include "common/crc32.h"
#include "common/crc32_chunks.h"
#include "common/crc32_methods.h"
#include "reference_crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace disklens {
namespace {

using testing::referenceCrc;

// A view without the terminating zero; the text must outlive it, which string literals do.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, KnownCheckValues)
{
    EXPECT_EQ(crc32Update(bytesOf("123456789"), 0), 0xCBF43926u);
    // With no bytes the previous checksum comes back unchanged, here 0.
    EXPECT_EQ(crc32Update(bytesOf(""), 0), 0u);
    EXPECT_EQ(crc32Update(bytesOf("The quick brown fox jumps over the lazy dog"), 0), 0x414FA339u);
    // Zero bytes still change the checksum, because CRC-32 starts from an inverted register; a
    // routine that skipped the inversion would return 0 here.
    const std::vector<std::uint8_t> zeros(32, 0);
    EXPECT_EQ(crc32Update(zeros, 0), 0x190A55ADu);
}

TEST(Crc32, AgreesWithBytewiseDefinitionAtEveryLengthAndAlignment)
{
    std::vector<std::uint8_t> bytes(300);
    // 37 is odd, so the values repeat only after 256 bytes and a misplaced byte shows up. Index 7
    // gives 259 + 11 = 270, stored as 14.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 37 + 11);
    // Seventeen starts cover each offset within 16 bytes and one more. Lengths grow by 7, which
    // shares no factor with 16, so they pass through each remainder modulo 16 within 112 bytes.
    for (std::size_t start = 0; start < 17; ++start)
        for (std::size_t length = 0; start + length <= bytes.size(); length += 7) {
            const std::span<const std::uint8_t> piece(bytes.data() + start, length);
            ASSERT_EQ(crc32Update(piece, 0x12345678u), referenceCrc(piece, 0x12345678u))
                << "start " << start << " length " << length;
        }
}

TEST(Crc32, EveryMethodAgreesWithTheDefinition)
{
    std::vector<Crc32Method> methods;
    // A method that needs instructions this processor lacks is left out, since running it would
    // stop the test program.
    for (const Crc32Method method : {Crc32Method::slicingBy16, Crc32Method::carrylessFolding,
                                     Crc32Method::vexCarrylessFolding, Crc32Method::wideCarrylessFolding})
        if (canUse(method))
            methods.push_back(method);
    // The longest piece at the largest start ends at 15 + 69999 = 70014.
    const auto bytes = vqdbuild::pseudoRandom(70016, 7);  // room for the longest piece at the largest start
    // Each length up to 640 is tried, then some on both sides of 1024 and a few long ones.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 640; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {1023u, 1024u, 1025u, 12540u, 65536u, 69999u})
        lengths.push_back(length);
    for (const std::size_t start : {0u, 1u, 15u})
        for (const std::size_t length : lengths) {
            const std::span<const std::uint8_t> piece(bytes.data() + start, length);
            // The reference is slow, so it runs once for each piece and not once for each method.
            const std::uint32_t expected = referenceCrc(piece, 0xA5A5A5A5u);
            for (const Crc32Method method : methods)
                ASSERT_EQ(crc32UpdateWith(method, piece, 0xA5A5A5A5u), expected)
                    << "method " << static_cast<int>(method) << " length " << length;
        }
}

// A block checksummed from the registers of its whole chunks and the bytes of
// its two ends is the block checksummed whole, however it falls on the chunks.
TEST(Crc32, OverChunksAgreesWithThePieceWhole)
{
    // The longest whole is a head and a tail of one chunk less a byte each, around five chunks: 7
    // chunks less 2 bytes.
    const auto bytes = vqdbuild::pseudoRandom(7 * crc32ChunkSize, 11);  // the longest head and tail, five chunks
    for (const std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{15}, crc32ChunkSize - 1})
        for (std::size_t chunks = 0; chunks <= 5; ++chunks)
            for (const std::size_t tail : {std::size_t{0}, std::size_t{3}, std::size_t{64}, crc32ChunkSize - 1}) {
                const std::span<const std::uint8_t> whole(bytes.data(), head + chunks * crc32ChunkSize + tail);
                std::vector<std::uint32_t> registers(chunks);
                // The span still includes the tail, but the tail is shorter than a chunk, so the
                // whole chunks in it are exactly those that `registers` has room for.
                crc32ChunkRegisters(whole.subspan(head), crc32ChunkSize, registers);
                // The registers are computed once and used with both previous values, so they must
                // not depend on what came before the block.
                for (const std::uint32_t previous : {0u, 0xA5A5A5A5u})
                    ASSERT_EQ(crc32OverChunks(previous, whole.first(head), registers, whole.last(tail)),
                              crc32Update(whole, previous))
                        << "head " << head << " chunks " << chunks << " tail " << tail;
            }
}

TEST(Crc32, ContinuesOverConsecutivePieces)
{
    // The text has 54 bytes. Splits 0 and 54 leave one piece empty, which must pass the checksum
    // through unchanged.
    const auto whole = bytesOf("123456789, and a few more bytes past the first sixteen");
    for (std::size_t split = 0; split <= whole.size(); ++split)
        EXPECT_EQ(crc32Update(whole.subspan(split), crc32Update(whole.first(split), 0)), referenceCrc(whole, 0))
            << "split at " << split;
}

}  // namespace
}  // namespace disklens
