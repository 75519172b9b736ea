// Elements of data and gap streams: a header byte, one or two size bytes and,
// depending on the stream, a payload.
#pragma once

#include "trackdata/trackdata.h"

#include <cstdint>

namespace disklens {

struct ElementHeader {
    std::uint8_t value;
    unsigned sizeWidth;  // bits 7-5: how many size bytes follow, 1 or 2
    unsigned type;       // bits 3-0; bit 4 is not interpreted
};

constexpr ElementHeader elementHeaderOf(std::uint8_t value)
{
    return {value, static_cast<unsigned>(value >> 5), static_cast<unsigned>(value & 0x0Fu)};
}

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

// The bytes of a rejected element, up to 16 and never past the block, as "%02X ", then the line end.
void printRawElement(Listing& listing, StreamBytes block, std::uint64_t headerOffset);

// "*** DATA stream runs past the end of the block" and its GAP twin.
void reportStreamPastEnd(Listing& listing, const char* stream, std::uint64_t position);

}  // namespace disklens
