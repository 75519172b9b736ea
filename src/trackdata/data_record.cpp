/*
 * Takes a DATA record's body and then the data block behind it, either to list the block or only
 * to step over it. When the body has the right size and the block is complete, both ways leave the
 * input just after the block, where the next record is looked for.
 */
#include "trackdata/trackdata.h"

#include <vector>

namespace disklens {
namespace {

void reportBlockPastEnd(Listing& listing, std::uint64_t blockStart, std::uint32_t blockSize, std::uint64_t fileSize)
{
    print(listing, "*** DATA block at %u BlockSize=%u runs past the end of the file at %u, listing stopped ***\n",
          listedPosition(blockStart), blockSize, listedPosition(fileSize));
}

}  // namespace

void decodeData(Listing& listing, ImageInput& input, BodyWords words)
{
    if (!hasBodySize(listing, words, "DATA", sizeof(DataRecord)))
        return;
    const auto record = wordsAs<DataRecord>(words);

    const std::uint64_t blockStart = input.position;
    std::vector<std::uint8_t> block;
    if (!readExactly(input, block, record.BlockSize)) {
        if (!input.failed)
            reportBlockPastEnd(listing, blockStart, record.BlockSize, input.position);
        return;
    }
    // A wrong CRC is reported and no more: the block is listed all the same.
    if (crc32Update(block, 0) != record.CRC)
        print(listing, "*** invalid CRC in DATA record ***\n");
    // Tested after the CRC, so an empty block with a wrong CRC is still reported although its DATA
    // line is dropped.
    if (listing.options.skipNoise && record.BlockSize == 0)
        return;

    print(listing, "DATA Block BlockSize=%u BitSize=%u CRC=%08X DataID=%u (%u - %u)\n", record.BlockSize,
          record.BitSize, record.CRC, record.DataID, listedPosition(blockStart), listedPosition(input.position));
    if (record.BlockSize == 0)
        return;

    // A key above maxDataKey has no entry in blockCounts and counts as no descriptors.
    const std::uint32_t count = record.DataID <= maxDataKey ? listing.state.blockCounts[record.DataID] : 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint64_t offset = std::uint64_t{index} * sizeof(BlockDescriptor);
        // The count does not come from this block: with 40 bytes, descriptor 0 fits and descriptor
        // 1 (bytes 32 to 63) ends the listing.
        if (!fitsIn(block.size(), offset, sizeof(BlockDescriptor))) {
            print(listing, "  *** BDesc=%u (%u - %u) reaches past the end of the block ***\n", index,
                  listedPosition(blockStart + offset), listedPosition(blockStart + offset + sizeof(BlockDescriptor)));
            return;
        }
        printBlockDescriptor(listing, block, index, blockStart);
    }
}

void skipData(Listing& listing, ImageInput& input, BodyWords words)
{
    // A body of another size says nothing reliable about a block; the next
    // record is looked for right after the body.
    if (words.size() != sizeof(DataRecord))
        return;
    const auto record = wordsAs<DataRecord>(words);
    const std::uint64_t blockStart = input.position;
    if (!skipExactly(input, record.BlockSize) && !input.failed)
        reportBlockPastEnd(listing, blockStart, record.BlockSize, input.position);
}

}  // namespace disklens
