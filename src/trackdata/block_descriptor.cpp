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
    const std::uint32_t start = listedPosition(blockStart + offset);
    const std::uint32_t end = listedPosition(blockStart + offset + sizeof(BlockDescriptor));
    // Words 2 and 3 are BlkSize and GapSize under encoder type 1, GapOfs and CType otherwise.
    if (encoderType == 1)
        print(listing,
              "  + BDesc=%u BlkBits=%u GapBits=%u BlkSize=%u  GapSize=%u EType=%u Flg=%x GapVal=%u DataOfs=%u (%u - "
              "%u)\n",
              index, descriptor.BlkBits, descriptor.GapBits, descriptor.GapOfs, descriptor.CType, descriptor.EType,
              descriptor.Flg, descriptor.GapVal, descriptor.DataOfs, start, end);
    else
        print(listing,
              "  + BDesc=%u BlkBits=%u GapBits=%u GapOfs=%u CType=%u EType=%u Flg=%x GapVal=%u DataOfs=%u (%u - %u)\n",
              index, descriptor.BlkBits, descriptor.GapBits, descriptor.GapOfs, descriptor.CType, descriptor.EType,
              descriptor.Flg, descriptor.GapVal, descriptor.DataOfs, start, end);

    if (encoderType == 2)
        dumpGapStream(listing, block, descriptor, blockStart);
    dumpDataStream(listing, block, descriptor, blockStart);
}

}  // namespace disklens
