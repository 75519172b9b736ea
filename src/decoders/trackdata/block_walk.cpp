/*
 * Binds the walk templates to the run's listener, giving callers plain functions for one
 * descriptor, one stream or a whole block.
 */
#include "decoders/trackdata/block_walk.h"

namespace disklens {

bool listDescriptorAt(Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    return walkDescriptorAt(run.listener, run, block, index, blockStart);
}

// Does no bounds check, unlike listDescriptorAt: the descriptor must lie wholly inside `block`.
void listBlockDescriptor(Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    walkDescriptor(run.listener, run, block, index, blockStart);
}

void dumpGapStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    walkGapStream(run.listener, run, block, descriptor, blockStart);
}

void dumpDataStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    walkDataStream(run.listener, run, block, descriptor, blockStart);
}

void listDescriptors(Run& run, DataBlock block, std::uint32_t count, std::uint64_t blockStart)
{
    // A walk set on the run replaces the whole loop, so its halting and bounds checks are then
    // that walk's.
    if (run.descriptorWalk != nullptr)
        run.descriptorWalk(run, block, count, blockStart);
    else
        walkDescriptors(run.listener, run, block, count, blockStart);
}

}  // namespace disklens
