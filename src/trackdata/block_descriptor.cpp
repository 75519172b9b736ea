#include "trackdata/trackdata.h"

#include <cstring>

namespace disklens {

void listBlockDescriptor(Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    const std::uint64_t offset = std::uint64_t{index} * sizeof(BlockDescriptor);
    std::uint8_t* words = block.data() + offset;
    BlockDescriptor descriptor;
    std::memcpy(&descriptor, words, sizeof descriptor);
    swapWords(reinterpret_cast<std::uint8_t*>(&descriptor), sizeof descriptor);
    // For the listing, converted where it stands too: a stream that points
    // into the descriptor area shows every descriptor listed so far in host order.
    if (run.options.descriptorsInPlace)
        std::memcpy(words, &descriptor, sizeof descriptor);

    const std::uint32_t encoderType = run.state.encoderType;
    run.listener.descriptor({index, descriptor, encoderType == zoltEncoder, blockStart + offset,
                             blockStart + offset + sizeof(BlockDescriptor), run.recordTrack});
    run.descriptor = index;
    if (encoderType == hvlEncoder)
        dumpGapStream(run, block, descriptor, blockStart);
    dumpDataStream(run, block, descriptor, blockStart);
    run.descriptor.reset();
}

}  // namespace disklens
