// Byte order of the image: every multi-byte number in a VQD file is big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace disklens {

constexpr std::uint32_t byteSwapped(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// Reads the big-endian word at `bytes`, which needs no alignment.
inline std::uint32_t loadBigEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// Converts the big-endian word stored at `word` to host order in place.
inline void swapWord(std::uint8_t* word)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t value;
        std::memcpy(&value, word, sizeof value);
        value = byteSwapped(value);
        std::memcpy(word, &value, sizeof value);
    }
}

// Converts every whole word of `bytes` to host order in place; one to three
// trailing bytes keep their file order.
inline void swapWords(std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t offset = 0; offset + 4 <= count; offset += 4)
        swapWord(bytes + offset);
}

}  // namespace disklens
