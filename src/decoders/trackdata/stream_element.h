// Elements of data and gap streams: a header byte, one or two size bytes and,
// depending on the stream, a payload.
#pragma once

#include "common/bounds.h"
#include "decoders/trackdata/trackdata.h"

#include <cstdint>

namespace disklens {

enum class ElementStatus {
    complete,          // header and size read
    endOfStream,       // a zero header byte
    unsupportedWidth,  // a size width other than 1 or 2
    pastBlockEnd,      // the header or a size byte lies outside the block
};

struct StreamElement {
    ElementHeader header{};
    std::uint64_t headerOffset = 0;
    std::uint32_t size = 0;
    std::uint64_t nextOffset = 0;  // just after the size bytes
};

// Inline: it runs once for every element of every stream, and its result is
// taken apart at once by the loop that called it.
inline ElementStatus readElement(StreamBytes block, std::uint64_t offset, StreamElement& element)
{
    element.headerOffset = offset;
    if (!fitsIn(block.size(), offset, 1))
        return ElementStatus::pastBlockEnd;
    element.header = elementHeaderOf(block[offset]);
    if (element.header.value == 0) {
        element.nextOffset = offset + 1;
        return ElementStatus::endOfStream;
    }
    const unsigned width = element.header.sizeWidth;
    if (width != 1 && width != 2)
        return ElementStatus::unsupportedWidth;
    const std::uint64_t sizeOffset = offset + 1;
    if (!fitsIn(block.size(), sizeOffset, width))
        return ElementStatus::pastBlockEnd;
    element.size = width == 1 ? block[sizeOffset] : 256u * block[sizeOffset] + block[sizeOffset + 1];
    element.nextOffset = sizeOffset + width;
    return ElementStatus::complete;
}

// Reports an element whose header has an unsupported size width: the alarm,
// then the problem with up to 16 bytes from the header on.
void reportInvalidElement(Run& run, StreamPart stream, StreamBytes block, std::uint64_t headerOffset,
                          std::uint64_t blockStart);

void reportStreamPastEnd(Run& run, StreamPart stream, std::uint64_t position);

}  // namespace disklens
