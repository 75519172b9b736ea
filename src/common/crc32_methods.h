// The ways crc32Update can compute the checksum; they give the same result.
// The folding method uses the carry-less multiply of x86-64 processors that
// have it; crc32Update picks it when it can.
#pragma once

#include <cstdint>
#include <span>

namespace disklens {

enum class Crc32Method { slicingBy16, carrylessFolding };

bool hasCarrylessMultiply();
std::uint32_t crc32UpdateWith(Crc32Method method, std::span<const std::uint8_t> bytes, std::uint32_t previous);

}  // namespace disklens
