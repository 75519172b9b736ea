// The ways crc32Update can compute the checksum; they give the same result.
// The folding methods use the carry-less multiply of x86-64 processors that
// have it, on 128-bit registers or on 256-bit ones; crc32Update picks the
// fastest this processor has. A method it lacks falls back to the next
// narrower.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace disklens {

// From the narrowest to the widest.
enum class Crc32Method { slicingBy16, carrylessFolding, wideCarrylessFolding };
inline constexpr std::size_t crc32MethodCount = 3;

// A set of methods, indexed by the method's value.
using Crc32Methods = std::bitset<crc32MethodCount>;

// The methods this processor can run; slicing by 16 is always one.
Crc32Methods hostCrc32Methods();

// What runs where `asked` is asked for and only `available` are there:
// `asked`, or the widest narrower one available, or slicing by 16.
constexpr Crc32Method crc32FallbackFor(Crc32Method asked, const Crc32Methods& available)
{
    for (auto method = static_cast<std::size_t>(asked); method > 0; --method)
        if (available[method])
            return static_cast<Crc32Method>(method);
    return Crc32Method::slicingBy16;
}

inline bool canUse(Crc32Method method)
{
    return hostCrc32Methods().test(static_cast<std::size_t>(method));
}

// The checksum by `method`, or by its fallback on this processor.
std::uint32_t crc32UpdateWith(Crc32Method method, std::span<const std::uint8_t> bytes, std::uint32_t previous);

}  // namespace disklens
