#include "trackdata/stream_element.h"

#include <algorithm>

namespace disklens {

ElementStatus readElement(StreamBytes block, std::uint64_t offset, StreamElement& element)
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

void printRawElement(Listing& listing, StreamBytes block, std::uint64_t headerOffset)
{
    constexpr std::uint64_t shownBytes = 16;
    const std::uint64_t end = std::min<std::uint64_t>(block.size(), headerOffset + shownBytes);
    char line[shownBytes * 3 + 2];
    char* next = line;
    for (std::uint64_t offset = headerOffset; offset < end; ++offset) {
        constexpr char digits[] = "0123456789ABCDEF";
        *next++ = digits[block[offset] >> 4];
        *next++ = digits[block[offset] & 0x0F];
        *next++ = ' ';
    }
    *next++ = '\n';
    writeText(listing.text, {line, static_cast<std::size_t>(next - line)});
}

void reportStreamPastEnd(Listing& listing, const char* stream, std::uint64_t position)
{
    print(listing, "    *** %s stream runs past the end of the block @%u ***\n", stream, listedPosition(position));
}

}  // namespace disklens
