/*
 * Computes a CRC-32 bit by bit, over plain bytes or a record, and formats it as hex.
 */
#include "reference_crc.h"

#include <cstdio>

namespace disklens::testing {

std::uint32_t referenceCrc(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    // Undoes the final inversion of an earlier call, so its result carries on over further bytes.
    std::uint32_t crc = ~previous;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::uint32_t referenceRecordCrc(const vqdbuild::Bytes& record)
{
    vqdbuild::Bytes zeroed = record;
    // Bytes 8 to 11 count as zero; a shorter record zeroes what it has.
    for (std::size_t index = 8; index < 12 && index < zeroed.size(); ++index)
        zeroed[index] = 0;
    return referenceCrc(zeroed);
}

std::string hexCrc(std::uint32_t crc, Letters letters)
{
    char text[9];
    std::snprintf(text, sizeof text, letters == Letters::upper ? "%08X" : "%08x", crc);
    return text;
}

}  // namespace disklens::testing
