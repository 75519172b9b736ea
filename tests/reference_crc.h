// The CRC-32 by its bytewise definition, independent of the code under test:
// tests take their expected checksums from here or from known values.
#pragma once

#include "builder/image_builder.h"

#include <cstdint>
#include <span>
#include <string>

namespace disklens::testing {

std::uint32_t referenceCrc(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

// What a record header stores: the checksum of the record with that field zero.
std::uint32_t referenceRecordCrc(const vqdbuild::Bytes& record);

enum class Letters { lower, upper };

// Eight hex digits.
std::string hexCrc(std::uint32_t crc, Letters letters = Letters::lower);

}  // namespace disklens::testing
