#include "common/crc32_chunks.h"

#include "common/crc32.h"

#include <array>

namespace disklens {
namespace {

constexpr std::uint32_t reflectedPolynomial = 0xEDB88320u;

// a(x)·b(x) modulo the polynomial, in the register's reflected form, where
// the top bit stands for x^0.
constexpr std::uint32_t multipliedModP(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if ((a & bit) != 0)
            product ^= b;
        b = (b & 1u) != 0 ? (b >> 1) ^ reflectedPolynomial : b >> 1;
    }
    return product;
}

constexpr std::uint32_t xToThe(std::uint64_t power)
{
    std::uint32_t result = 1u << 31;  // x^0
    std::uint32_t square = 1u << 30;  // x^1
    for (; power != 0; power >>= 1) {
        if ((power & 1u) != 0)
            result = multipliedModP(square, result);
        square = multipliedModP(square, square);
    }
    return result;
}

// Moving the register on over a chunk's length multiplies it by x^(8·length),
// a linear map: one table of 256 for each of its bytes.
using ChunkTables = std::array<std::array<std::uint32_t, 256>, 4>;

consteval ChunkTables makeChunkTables()
{
    constexpr std::uint32_t acrossChunk = xToThe(8 * std::uint64_t{crc32ChunkSize});
    ChunkTables tables{};
    for (std::size_t part = 0; part < 4; ++part)
        for (std::uint32_t value = 1; value < 256; ++value) {
            const std::uint32_t lowest = value & (~value + 1);
            tables[part][value] = value == lowest ? multipliedModP(acrossChunk, value << (8 * part))
                                                  : tables[part][value ^ lowest] ^ tables[part][lowest];
        }
    return tables;
}

constexpr ChunkTables chunkTables = makeChunkTables();

// A zero byte after the register's value: x^8.
static_assert(multipliedModP(xToThe(8), 0x12345678u) == ((0x12345678u >> 8) ^ [] {
                  std::uint32_t crc = 0x78u;
                  for (int bit = 0; bit < 8; ++bit)
                      crc = (crc & 1u) != 0 ? (crc >> 1) ^ reflectedPolynomial : crc >> 1;
                  return crc;
              }()));

std::uint32_t acrossChunk(std::uint32_t crcRegister)
{
    return chunkTables[0][crcRegister & 0xFFu] ^ chunkTables[1][(crcRegister >> 8) & 0xFFu] ^
           chunkTables[2][(crcRegister >> 16) & 0xFFu] ^ chunkTables[3][crcRegister >> 24];
}

}  // namespace

std::uint32_t crc32OverChunks(std::uint32_t previous, std::span<const std::uint8_t> head,
                              std::span<const std::uint32_t> chunkRegisters, std::span<const std::uint8_t> tail)
{
    std::uint32_t crcRegister = ~crc32Update(head, previous);
    for (const std::uint32_t chunk : chunkRegisters)
        crcRegister = acrossChunk(crcRegister) ^ chunk;
    return crc32Update(tail, ~crcRegister);
}

}  // namespace disklens
