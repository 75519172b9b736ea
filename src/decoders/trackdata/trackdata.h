// The DATA decoder: reads and verifies the data block that follows each DATA
// record and reports its block descriptors with their gap and data streams.
#pragma once

#include "common/common.h"
#include "common/vocabulary.h"

#include <cstdint>
#include <span>

namespace disklens {

// Stream bytes are addressed by offsets from the block's first byte.
using DataBlock = std::span<std::uint8_t>;

void decodeData(Run& run, ImageInput& input, HostOrderBody hostBody);
// Steps over the data block of a DATA record that is not listed. A body of
// another size says nothing reliable about a block: the loop then looks for
// the next record right after the body, and does not call this.
void skipData(Run& run, ImageInput& input, HostOrderBody hostBody);

// The block's first `count` descriptors with their streams, as decodeData
// lists them: by the run's own walk when it has one, else through the
// Listener interface.
void listDescriptors(Run& run, DataBlock block, std::uint32_t count, std::uint64_t blockStart);
// Descriptor `index` of a block, as decodeData lists it, or the
// problem of a descriptor that reaches past the block (then false). A block
// read again on its own is decoded descriptor by descriptor with it.
bool listDescriptorAt(Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart);
// Reports descriptor `index` with its streams; for a run that needs it
// (RunOptions::descriptorsInPlace), converted in place first.
void listBlockDescriptor(Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart);
void dumpGapStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart);
void dumpDataStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart);

}  // namespace disklens
