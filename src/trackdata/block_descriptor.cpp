#include "trackdata/trackdata.h"

#include <cstring>

namespace disklens {

void printBlockDescriptor(Listing& listing, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    // Converted where it stands, so a stream that points into the descriptor
    // area shows the words of every descriptor listed so far in host order.
    const std::uint64_t offset = std::uint64_t{index} * sizeof(BlockDescriptor);
    std::uint8_t* words = block.data() + offset;
    swapWords(words, sizeof(BlockDescriptor));
    BlockDescriptor descriptor;
    std::memcpy(&descriptor, words, sizeof descriptor);

    const std::uint32_t encoderType = listing.state.encoderType;
    print(listing, "BlkBits=%u GapBits=%u ", descriptor.BlkBits, descriptor.GapBits);
    if (encoderType == 1)
        print(listing, "BlkSize=%u  GapSize=%u ", descriptor.GapOfs, descriptor.CType);
    else
        print(listing, "GapOfs=%u CType=%u ", descriptor.GapOfs, descriptor.CType);
    print(listing, "EType=%u Flg=%x GapVal=%u DataOfs=%u (%u - %u)\n", descriptor.EType, descriptor.Flg,
          descriptor.GapVal, descriptor.DataOfs, listedPosition(blockStart + offset),
          listedPosition(blockStart + offset + sizeof(BlockDescriptor)));

    if (encoderType == 2)
        dumpGapStream(listing, block, descriptor, blockStart);
    dumpDataStream(listing, block, descriptor, blockStart);
}

} // namespace disklens
