// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), as stored in VQD
// record headers and DATA records.
#pragma once

#include <cstdint>
#include <span>

namespace disklens {

// Continues a checksum over `bytes`: pass 0 as `previous` to start one, or the
// result of an earlier call to carry it over consecutive pieces.
std::uint32_t crc32Update(std::span<const std::uint8_t> bytes, std::uint32_t previous);

}  // namespace disklens
