// The one check that stands between an offset or length read from the image and
// a buffer access. Sums are taken in 64 bits so that nothing wraps.
#pragma once

#include <cstdint>

namespace disklens {

// True when `count` bytes starting at `offset` lie inside a buffer of `size` bytes.
constexpr bool fitsIn(std::uint64_t size, std::uint64_t offset, std::uint64_t count)
{
    return offset <= size && count <= size - offset;
}

}  // namespace disklens
