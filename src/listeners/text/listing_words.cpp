#include "listeners/text/listing_words.h"

#include "common/format.h"
#include "common/vocabulary.h"

#include <algorithm>

namespace disklens {
namespace {

std::string_view withoutMarks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    line.remove_prefix(first == std::string_view::npos ? line.size() : first);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.starts_with("***"))
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ', 3)));
    if (line.ends_with("***")) {
        line.remove_suffix(3);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
    }
    return line;
}

template <typename Item, typename Write>
std::string_view wordsOf(const Item& item, Write write, std::string& scratch)
{
    scratch.clear();
    Output out = memoryOutput(scratch, 1024);
    write(out, item);
    flushOutput(out);
    return withoutMarks(scratch);
}

}  // namespace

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

std::string problemWords(const Problem& problem)
{
    std::string scratch;
    return std::string(problemWords(problem, scratch));
}

std::string_view problemWords(const Problem& problem, std::string& scratch)
{
    return wordsOf(problem, writeProblemLine, scratch);
}

std::string endWords(const ImageEnd& end)
{
    if (end.reason == EndReason::partialHeader && end.nonzeroAfter)
        return "the file ends inside the record header at " + std::to_string(end.position);
    if (end.reason == EndReason::zeroId && end.nonzeroAfter)
        return "nonzero bytes after a record id that begins with a zero byte at " + std::to_string(end.position);
    return {};
}

std::string alarmWords(const Alarm& alarm)
{
    if (alarm.kind == AlarmKind::fuzzyBits)
        return "FUZZY BITS";
    std::string scratch;
    return std::string(wordsOf(alarm, writeAlarmText, scratch));
}

}  // namespace disklens
