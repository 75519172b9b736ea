// A checksum put together from pieces checksummed apart. The threads that read
// a large file ahead checksum it chunk by chunk as they read it, and a block's
// checksum is then made from the registers of the whole chunks it covers and
// from the bytes of its two ends alone, on the decoding thread. The CRC is
// linear: after a chunk, the register is what it was before, moved on by the
// chunk's length, plus what the chunk's bytes alone leave in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace disklens {

inline constexpr std::size_t crc32ChunkSize = 2048;

// Continues the checksum `previous` over `head`, then over whole chunks of
// crc32ChunkSize bytes known by their registers (crc32ChunkRegisters in
// crc32.h), then over `tail`: what
// crc32Update over the three in one piece gives.
std::uint32_t crc32OverChunks(std::uint32_t previous, std::span<const std::uint8_t> head,
                              std::span<const std::uint32_t> chunkRegisters, std::span<const std::uint8_t> tail);

}  // namespace disklens
