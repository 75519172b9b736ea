#include "trackdata/stream_element.h"

#include <algorithm>

namespace disklens {

void dumpDataStream(Listing& listing, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    // "bytes" counts 16 cells to the byte, as the format always has.
    print(listing, "    -- DATA %d bits (%d bytes) @%u \n", static_cast<int>(descriptor.BlkBits),
          static_cast<int>(descriptor.BlkBits >> 4), listedPosition(blockStart + descriptor.DataOfs));
    const char* unit = (descriptor.Flg & sizeInBitsFlag) != 0 ? "Bits" : "Bytes";

    constexpr unsigned fuzzyType = 5;
    std::uint64_t offset = descriptor.DataOfs;
    for (;;) {
        StreamElement element;
        switch (readElement(block, offset, element)) {
        case ElementStatus::endOfStream:
            return;
        case ElementStatus::pastBlockEnd:
            reportStreamPastEnd(listing, "DATA", blockStart + element.headerOffset);
            return;
        case ElementStatus::unsupportedWidth:
            alarm(listing, "Type %02X Not supported in DATA\n", element.header.value);
            print(listing, "   *** Invalid DATA : ");
            printRawElement(listing, block, element.headerOffset);
            return;
        case ElementStatus::complete:
            break;
        }

        const unsigned type = element.header.type;
        print(listing, "    %s (Type=%d) size=%d %s (@%u)\n", labelOf(dataElementNames, type), static_cast<int>(type),
              static_cast<int>(element.size), unit, listedPosition(blockStart + element.headerOffset));
        if (type == fuzzyType)
            alarm(listing, "************* FUZZY BITS **************************\n");

        // The payload always counts bytes, whichever unit labels its size.
        const std::uint64_t payloadOffset = element.nextOffset;
        const std::uint64_t inBlock = std::min<std::uint64_t>(element.size, block.size() - payloadOffset);
        hexDump(listing.text, block.subspan(payloadOffset, inBlock), blockStart + payloadOffset);
        if (inBlock < element.size) {
            reportStreamPastEnd(listing, "DATA", blockStart + element.headerOffset);
            return;
        }
        offset = payloadOffset + element.size;
    }
}

}  // namespace disklens
