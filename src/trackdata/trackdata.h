// The DATA decoder: reads and verifies the data block that follows each DATA
// record and lists its block descriptors with their gap and data streams.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>

namespace disklens {

struct DataRecord {
    std::uint32_t BlockSize;  // bytes of the data block that follows the record
    std::uint32_t BitSize;
    std::uint32_t CRC;     // of the data block, started from 0
    std::uint32_t DataID;  // the key of the IMGE record that counts its descriptors
};
static_assert(sizeof(DataRecord) == 16);

// One block of the track, 32 bytes at 32·n in the data block, big-endian in
// the file and converted in place when listed.
struct BlockDescriptor {
    std::uint32_t BlkBits;
    std::uint32_t GapBits;
    std::uint32_t GapOfs;  // BlkSize under encoder type 1
    std::uint32_t CType;   // GapSize under encoder type 1
    std::uint32_t EType;
    std::uint32_t Flg;  // see the flag bits below
    std::uint32_t GapVal;
    std::uint32_t DataOfs;
};
static_assert(sizeof(BlockDescriptor) == 32);

constexpr std::uint32_t forwardGapFlag = 1;
constexpr std::uint32_t backwardGapFlag = 2;
constexpr std::uint32_t sizeInBitsFlag = 4;

// Stream bytes are addressed by offsets from the block's first byte.
using DataBlock = std::span<std::uint8_t>;
using StreamBytes = std::span<const std::uint8_t>;

void decodeData(Listing& listing, ImageInput& input, BodyWords words);
// Steps over the data block of a DATA record that is not listed.
void skipData(Listing& listing, ImageInput& input, BodyWords words);

// Converts descriptor `index` in place and lists it ("  + BDesc=...") with its streams.
void printBlockDescriptor(Listing& listing, DataBlock block, std::uint32_t index, std::uint64_t blockStart);
void dumpGapStream(Listing& listing, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart);
void dumpDataStream(Listing& listing, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart);

// Lists `bytes` sixteen to a line; `firstOffset` is the file position of the first.
void hexDump(Output& out, StreamBytes bytes, std::uint64_t firstOffset);

extern const NameTable dataElementNames;
extern const NameTable gapElementNames;

}  // namespace disklens
