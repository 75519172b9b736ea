// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), as stored in VQD
// record headers and DATA records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace disklens {

// Continues a checksum over `bytes`: pass 0 as `previous` to start one, or the
// result of an earlier call to carry it over consecutive pieces.
std::uint32_t crc32Update(std::span<const std::uint8_t> bytes, std::uint32_t previous);

// For each of the `registers.size()` chunks of `chunkSize` bytes that begin
// `bytes`, one after the other, the CRC register (the checksum before its
// final complement) that the chunk leaves when it starts from zero: what the
// chunk's bytes alone put into every checksum over them (crc32_chunks.h).
void crc32ChunkRegisters(std::span<const std::uint8_t> bytes, std::size_t chunkSize,
                         std::span<std::uint32_t> registers);

}  // namespace disklens
