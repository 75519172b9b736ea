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

void reportInvalidElement(Run& run, StreamPart stream, StreamBytes block, const StreamElement& element,
                          std::uint64_t blockStart)
{
    const std::uint64_t position = blockStart + element.headerOffset;
    run.listener.alarm({AlarmKind::unsupportedElement, stream, element.header.value, position});
    constexpr std::uint64_t shownBytes = 16;
    Problem problem{ProblemKind::invalidElement, position};
    problem.stream = stream;
    problem.header = element.header.value;
    problem.bytes = block.subspan(static_cast<std::size_t>(element.headerOffset),
                                  static_cast<std::size_t>(std::min(shownBytes, block.size() - element.headerOffset)));
    reportProblem(run, problem);
}

void reportStreamPastEnd(Run& run, StreamPart stream, std::uint64_t position)
{
    Problem problem{ProblemKind::streamPastEnd, position};
    problem.stream = stream;
    reportProblem(run, problem);
}

}  // namespace disklens
