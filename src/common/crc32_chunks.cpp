/*
 * Carries a CRC-32 over a head, whole chunks known only by their registers and a tail, using
 * tables built at compile time so that each chunk costs four lookups and a few xors instead of a
 * pass over its bytes.
 */
#include "common/crc32_chunks.h"

#include "common/crc32.h"
#include "common/crc32_polynomial.h"

#include <array>

namespace disklens {
namespace {

// Moving the register on over a chunk's length multiplies it by x^(8·length),
// a linear map: one table of 256 for each of its bytes.
using ChunkTables = std::array<std::array<std::uint32_t, 256>, 4>;

consteval ChunkTables makeChunkTables()
{
    constexpr std::uint32_t acrossChunk = crc32polynomial::xToThe(8 * std::uint64_t{crc32ChunkSize});
    ChunkTables tables{};
    for (std::size_t part = 0; part < 4; ++part)
        for (std::uint32_t value = 1; value < 256; ++value) {
            // The map is linear, so only single-bit values need a multiplication: entry 6 is entry
            // 4 xor entry 2, both filled earlier.
            const std::uint32_t lowest = value & (~value + 1);
            tables[part][value] = value == lowest ? crc32polynomial::multiplied(acrossChunk, value << (8 * part))
                                                  : tables[part][value ^ lowest] ^ tables[part][lowest];
        }
    return tables;
}

constexpr ChunkTables chunkTables = makeChunkTables();

std::uint32_t acrossChunk(std::uint32_t crcRegister)
{
    return chunkTables[0][crcRegister & 0xFFu] ^ chunkTables[1][(crcRegister >> 8) & 0xFFu] ^
           chunkTables[2][(crcRegister >> 16) & 0xFFu] ^ chunkTables[3][crcRegister >> 24];
}

}  // namespace

std::uint32_t crc32OverChunks(std::uint32_t previous, std::span<const std::uint8_t> head,
                              std::span<const std::uint32_t> chunkRegisters, std::span<const std::uint8_t> tail)
{
    // The chunk registers lack the final complement, so it is undone here and put back before the
    // tail.
    std::uint32_t crcRegister = ~crc32Update(head, previous);
    for (const std::uint32_t chunk : chunkRegisters)
        crcRegister = acrossChunk(crcRegister) ^ chunk;
    return crc32Update(tail, ~crcRegister);
}

}  // namespace disklens
