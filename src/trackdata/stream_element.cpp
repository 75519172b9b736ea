/*
 * Turns stream elements that cannot be read into problems of the run, placed by their position in
 * the file.
 */
#include "trackdata/stream_element.h"

#include <algorithm>

namespace disklens {

void reportInvalidElement(Run& run, StreamPart stream, StreamBytes block, const StreamElement& element,
                          std::uint64_t blockStart)
{
    const std::uint64_t position = blockStart + element.headerOffset;
    run.listener.alarm({AlarmKind::unsupportedElement, stream, element.header.value, position});
    constexpr std::uint64_t shownBytes = 16;
    Problem problem{ProblemKind::invalidElement, position};
    problem.stream = stream;
    problem.header = element.header.value;
    // The bytes stop at the block's end: a header 5 bytes before it shows 5, not 16. headerOffset
    // must lie inside the block, or the subtraction wraps.
    problem.bytes =
        ShownBytes(block.subspan(static_cast<std::size_t>(element.headerOffset),
                                 static_cast<std::size_t>(std::min(shownBytes, block.size() - element.headerOffset))));
    reportProblem(run, problem);
}

void reportStreamPastEnd(Run& run, StreamPart stream, std::uint64_t position)
{
    Problem problem{ProblemKind::streamPastEnd, position};
    problem.stream = stream;
    reportProblem(run, problem);
}

}  // namespace disklens
