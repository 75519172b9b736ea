// The arithmetic of the CRC-32's polynomial, at compile time, for the tables
// and folding constants of crc32.cpp and the chunk tables of crc32_chunks.cpp.
// Values are in the register's reflected form: the top bit stands for x^0,
// the lowest for x^31.
#pragma once

#include <cstdint>

namespace disklens::crc32polynomial {

inline constexpr std::uint32_t reflected = 0xEDB88320u;

// The register multiplied by x: one bit passed through it.
constexpr std::uint32_t timesX(std::uint32_t value)
{
    return (value & 1u) != 0 ? (value >> 1) ^ reflected : value >> 1;
}

// a(x)·b(x) modulo the polynomial.
constexpr std::uint32_t multiplied(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if ((a & bit) != 0)
            product ^= b;
        b = timesX(b);
    }
    return product;
}

// x^power modulo the polynomial.
constexpr std::uint32_t xToThe(std::uint64_t power)
{
    std::uint32_t result = 1u << 31;  // x^0
    std::uint32_t square = 1u << 30;  // x^1
    for (; power != 0; power >>= 1) {
        if ((power & 1u) != 0)
            result = multiplied(square, result);
        square = multiplied(square, square);
    }
    return result;
}

// The polynomial in the ordinary bit order, with its x^32 term.
constexpr std::uint64_t withTopTerm()
{
    std::uint64_t normal = std::uint64_t{1} << 32;
    for (int bit = 0; bit < 32; ++bit)
        if (((reflected >> bit) & 1u) != 0)
            normal |= std::uint64_t{1} << (31 - bit);
    return normal;
}

static_assert(withTopTerm() == 0x104C11DB7u);
// Multiplying by x^8 passes a zero byte through the register, as the tables do.
static_assert(multiplied(xToThe(8), 0x12345678u) == [] {
    std::uint32_t value = 0x12345678u;
    for (int bit = 0; bit < 8; ++bit)
        value = timesX(value);
    return value;
}());

}  // namespace disklens::crc32polynomial
