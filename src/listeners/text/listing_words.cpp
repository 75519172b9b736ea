/*
 * Puts problems and alarms into words, on an output or as a string. The string form runs the
 * output form into a string and trims the result, so both share one wording for unsupported
 * headers.
 */
#include "listeners/text/listing_words.h"

#include "common/format.h"
#include "common/vocabulary.h"

namespace disklens {

void writeProblemLine(Output& out, const Problem& problem)
{
    problemKindOf(problem.kind).writeLine(out, problem);
}

void writeAlarmText(Output& out, const Alarm& alarm)
{
    if (alarm.kind == AlarmKind::fuzzyBits) {
        print<"************* FUZZY BITS **************************\n">(out);
        return;
    }
    switch (alarm.stream) {
    case StreamPart::data:
        print<"Type %02X Not supported in DATA\n">(out, alarm.header);
        return;
    case StreamPart::forwardGap:
        print<"Type %02X Not supported in forward gap">(out, alarm.header);
        return;
    case StreamPart::backwardGap:
        print<"Type %02X Not supported in backward gap\n">(out, alarm.header);
        return;
    }
}

std::string alarmWords(const Alarm& alarm)
{
    // The banner's asterisks are left out by answering here, before the shared writer is run.
    if (alarm.kind == AlarmKind::fuzzyBits)
        return "FUZZY BITS";
    const std::string line = writtenText([&](Output& out) { writeAlarmText(out, alarm); });
    return std::string(withoutMarks(line));
}

}  // namespace disklens
