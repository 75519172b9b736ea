// Elements of data and gap streams: a header byte, one or two size bytes and,
// depending on the stream, a payload.
#pragma once

#include "trackdata/trackdata.h"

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

ElementStatus readElement(StreamBytes block, std::uint64_t offset, StreamElement& element);

// Reports an element whose header has an unsupported size width: the alarm,
// then the problem with up to 16 bytes from the header on.
void reportInvalidElement(Run& run, StreamPart stream, StreamBytes block, const StreamElement& element,
                          std::uint64_t blockStart);

void reportStreamPastEnd(Run& run, StreamPart stream, std::uint64_t position);

}  // namespace disklens
