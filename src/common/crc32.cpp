#include "common/crc32.h"

#include <array>
#include <cstring>

namespace disklens {
namespace {

constexpr std::uint32_t reflectedPolynomial = 0xEDB88320u;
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
            crc = (crc & 1u) ? (crc >> 1) ^ reflectedPolynomial : crc >> 1;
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

} // namespace

std::uint32_t crc32Update(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    std::uint32_t crc = ~previous;
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();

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
    while (left-- > 0)
        crc = tables[0][(crc ^ *next++) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

} // namespace disklens
