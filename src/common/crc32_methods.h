// The ways crc32Update can compute the checksum; they give the same result.
// The folding methods use the carry-less multiply of x86-64 processors that
// have it: on 128-bit registers in the SSE or the AVX encoding, or on 256-bit
// ones; crc32Update picks the fastest this processor has. A method it lacks
// falls back to the next narrower.
#pragma once

#include <cstdint>
#include <span>

namespace disklens {

enum class Crc32Method { slicingBy16, carrylessFolding, vexCarrylessFolding, wideCarrylessFolding };

bool canUse(Crc32Method method);
std::uint32_t crc32UpdateWith(Crc32Method method, std::span<const std::uint8_t> bytes, std::uint32_t previous);

}  // namespace disklens
