#include "trackdata/stream_element.h"

namespace disklens {
namespace {

constexpr unsigned valueType = 2;  // carries one value byte and adds nothing to the length

enum class GapList { forward, backward };

struct GapWalk {
    std::uint64_t offset;
    std::uint64_t totalBits = 0;
    bool stopped = false;  // an element could not be read: no length check
};

// Lists one gap list from `walk.offset`, leaving it after the list's zero byte.
void dumpGapList(Listing& listing, StreamBytes block, std::uint64_t blockStart, GapList list, GapWalk& walk)
{
    const bool forward = list == GapList::forward;
    for (;;) {
        StreamElement element;
        ElementStatus status = readElement(block, walk.offset, element);
        if (status == ElementStatus::complete && element.header.type == valueType &&
            !fitsIn(block.size(), element.nextOffset, 1))
            status = ElementStatus::pastBlockEnd;

        switch (status) {
        case ElementStatus::endOfStream:
            walk.offset = element.nextOffset;
            return;
        case ElementStatus::pastBlockEnd:
            reportStreamPastEnd(listing, "GAP", blockStart + element.headerOffset);
            walk.stopped = true;
            return;
        case ElementStatus::unsupportedWidth:
            if (forward) {
                alarm(listing, "Type %02X Not supported in forward gap", element.header.value);
                print(listing, "   *** Invalid FW Gap @%u: ", listedPosition(blockStart + element.headerOffset));
            } else {
                alarm(listing, "Type %02X Not supported in backward gap\n", element.header.value);
                print(listing, "   *** Invalid BK Gap @%u: ", listedPosition(blockStart + element.headerOffset));
            }
            printRawElement(listing, block, element.headerOffset);
            walk.stopped = true;
            return;
        case ElementStatus::complete:
            break;
        }

        const auto type = static_cast<int>(element.header.type);
        const char* label = labelOf(gapElementNames, element.header.type);
        const auto size = static_cast<int>(element.size);
        const std::uint32_t position = listedPosition(blockStart + element.headerOffset);
        walk.offset = element.nextOffset;
        if (element.header.type == valueType) {
            const std::uint8_t value = block[walk.offset];
            walk.offset += 1;
            if (forward)
                print(listing, "    Forward  Type=%d %s %d Bits value=%02X (@%u)\n", type, label, size, value,
                      position);
            else
                print(listing, "    Backward Type=%d %s length=%d Bits value=%02X (@%u)\n", type, label, size, value,
                      position);
        } else {
            walk.totalBits += element.size;
            if (forward)
                print(listing, "    Forward  Type=%d %s %d Bits (@%u)\n", type, label, size, position);
            else
                print(listing, "    Backward Type=%d %s length=%d Bits (@%u)\n", type, label, size, position);
        }
    }
}

}  // namespace

void dumpGapStream(Listing& listing, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    // "bytes" counts 16 cells to the byte, as the format always has.
    print(listing, "    -- GAP %d bits (%d bytes) @%u\n", static_cast<int>(descriptor.GapBits),
          static_cast<int>(descriptor.GapBits >> 4), listedPosition(blockStart + descriptor.GapOfs));

    GapWalk walk{descriptor.GapOfs};
    if ((descriptor.Flg & forwardGapFlag) != 0)
        dumpGapList(listing, block, blockStart, GapList::forward, walk);
    if (!walk.stopped && (descriptor.Flg & backwardGapFlag) != 0)
        dumpGapList(listing, block, blockStart, GapList::backward, walk);
    if (walk.stopped)
        return;

    // GapBits counts cells, two to each listed bit.
    const std::uint64_t describedBits = 2 * walk.totalBits;
    if (describedBits != descriptor.GapBits)
        print(listing, "    *** %d bits out of %d = Looping required\n", static_cast<int>(describedBits),
              static_cast<int>(descriptor.GapBits));
}

}  // namespace disklens
