/*
 * Walks one descriptor's data stream and reports its elements to run.listener in block order. The
 * walk ends at the stream's end, at an element that cannot be read, at a payload cut short by the
 * block, or when the listener halts. In each case dataStreamEnd still follows, so it pairs with
 * the opening dataStream.
 */
#include "trackdata/stream_element.h"

#include <algorithm>

namespace disklens {

void dumpDataStream(Run& run, StreamBytes block, const BlockDescriptor& descriptor, std::uint64_t blockStart)
{
    Listener& listener = run.listener;
    listener.dataStream({descriptor.BlkBits, blockStart + descriptor.DataOfs});
    const bool sizeInBits = (descriptor.Flg & sizeInBitsFlag) != 0;
    std::uint64_t offset = descriptor.DataOfs;
    while (!listener.halted()) {
        StreamElement element;
        const ElementStatus status = readElement(block, offset, element);
        if (status == ElementStatus::endOfStream)
            break;
        if (status == ElementStatus::pastBlockEnd) {
            reportStreamPastEnd(run, StreamPart::data, blockStart + element.headerOffset);
            break;
        }
        if (status == ElementStatus::unsupportedWidth) {
            reportInvalidElement(run, StreamPart::data, block, element, blockStart);
            break;
        }

        // The payload always counts bytes, whichever unit labels its size.
        const std::uint64_t payloadOffset = element.nextOffset;
        // With a size of 100 and 40 bytes left, the listener gets 40 bytes and the full size of
        // 100. The subtraction needs payloadOffset to lie within the block, or it would wrap.
        const std::uint64_t inBlock = std::min<std::uint64_t>(element.size, block.size() - payloadOffset);
        const std::uint64_t position = blockStart + element.headerOffset;
        listener.dataElement({element.header, dataElementTypeOf(element.header.type).label, element.size, sizeInBits,
                              position,
                              block.subspan(static_cast<std::size_t>(payloadOffset), static_cast<std::size_t>(inBlock)),
                              blockStart + payloadOffset, run.recordTrack});
        if (element.header.type == fuzzyDataType)
            listener.alarm({AlarmKind::fuzzyBits, StreamPart::data, element.header.value, position});
        // The cut element was already shown with the bytes it has; nothing can follow it.
        if (inBlock < element.size) {
            reportStreamPastEnd(run, StreamPart::data, position);
            break;
        }
        offset = payloadOffset + element.size;
    }
    listener.dataStreamEnd();
}

}  // namespace disklens
