/*
 * Walks a descriptor's gap stream, which may hold a forward list, a backward one, both or neither.
 * One GapWalk passes through both dumpGapList calls, so the backward list starts where the forward
 * one ended and their bits add up. The doubled sum is then compared with GapBits, unless a list
 * stopped early.
 */
#include "trackdata/stream_element.h"

namespace disklens {
namespace {

struct GapWalk {
    std::uint64_t offset;
    std::uint64_t listedBits = 0;
    bool stopped = false;  // an element could not be read: no length check
};

// Reports one gap list from `walk.offset`, leaving it after the list's zero byte.
void dumpGapList(Run& run, StreamBytes block, std::uint64_t blockStart, GapDirection direction, GapWalk& walk)
{
    const StreamPart part = direction == GapDirection::forward ? StreamPart::forwardGap : StreamPart::backwardGap;
    while (!run.listener.halted()) {
        StreamElement element;
        ElementStatus status = readElement(block, walk.offset, element);
        const bool carriesValue = status == ElementStatus::complete && element.header.type == gapValueType;
        // The value byte follows the element, so it must fit in the block too before it is read
        // below.
        if (carriesValue && !fitsIn(block.size(), element.nextOffset, 1))
            status = ElementStatus::pastBlockEnd;

        switch (status) {
        case ElementStatus::endOfStream:
            walk.offset = element.nextOffset;
            return;
        case ElementStatus::pastBlockEnd:
            reportStreamPastEnd(run, part, blockStart + element.headerOffset);
            walk.stopped = true;
            return;
        case ElementStatus::unsupportedWidth:
            reportInvalidElement(run, part, block, element, blockStart);
            walk.stopped = true;
            return;
        case ElementStatus::complete:
            break;
        }

        walk.offset = element.nextOffset;
        std::optional<std::uint8_t> value;
        // An element with a value gives its byte and adds nothing to the sum; another adds its
        // size.
        if (carriesValue)
            value = block[walk.offset++];
        else
            walk.listedBits += element.size;
        run.listener.gapElement({direction, element.header, gapElementTypeOf(element.header.type).label, element.size,
                                 value, blockStart + element.headerOffset, run.recordTrack});
    }
    // Reached only when the listener halted: the sum is partial and must not be compared.
    walk.stopped = true;
}

}  // namespace

void dumpGapStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    run.listener.gapStream({descriptor.GapBits, blockStart + descriptor.GapOfs});
    GapWalk walk{descriptor.GapOfs};
    if ((descriptor.Flg & forwardGapFlag) != 0)
        dumpGapList(run, block, blockStart, GapDirection::forward, walk);
    // After a stop the offset is not known to be where a backward list begins.
    if (!walk.stopped && (descriptor.Flg & backwardGapFlag) != 0)
        dumpGapList(run, block, blockStart, GapDirection::backward, walk);
    // GapBits counts cells, two to each listed bit.
    const std::uint64_t describedBits = 2 * walk.listedBits;
    // Listed sizes of 100 and 28 give 256 cells. With neither flag set the sum is 0, so a nonzero
    // GapBits counts as a mismatch.
    run.listener.gapStreamEnd(
        {describedBits, descriptor.GapBits, !walk.stopped && describedBits != descriptor.GapBits});
}

}  // namespace disklens
