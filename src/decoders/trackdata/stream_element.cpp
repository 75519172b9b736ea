/*
 * Turns faults met in a block's streams into problems for the run, preceded by an alarm to the
 * listener when an element is invalid.
 */
#include "decoders/trackdata/stream_element.h"

#include <algorithm>

namespace disklens {

void reportInvalidElement(Run& run, StreamPart stream, StreamBytes block, std::uint64_t headerOffset,
                          std::uint64_t blockStart)
{
    const std::uint64_t position = blockStart + headerOffset;
    const std::uint8_t header = block[static_cast<std::size_t>(headerOffset)];
    run.listener.alarm({AlarmKind::unsupportedElement, stream, header, position});
    constexpr std::uint64_t shownBytes = 16;
    Problem problem{ProblemKind::invalidElement, position};
    problem.stream = stream;
    problem.header = header;
    // A header at offset 95 of a 100-byte block shows min(16, 5) = 5 bytes. The offset must lie
    // inside the block, or the unsigned subtraction would wrap.
    problem.bytes =
        ShownBytes(block.subspan(static_cast<std::size_t>(headerOffset),
                                 static_cast<std::size_t>(std::min(shownBytes, block.size() - headerOffset))));
    reportProblem(run, problem);
}

void reportStreamPastEnd(Run& run, StreamPart stream, std::uint64_t position)
{
    Problem problem{ProblemKind::streamPastEnd, position};
    problem.stream = stream;
    reportProblem(run, problem);
}

}  // namespace disklens
