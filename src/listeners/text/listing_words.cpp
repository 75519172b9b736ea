#include "listeners/text/listing_words.h"

#include "common/format.h"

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

void writeRawBytes(Output& out, StreamBytes bytes)
{
    char line[16 * 3 + 1];
    char* next = line;
    for (std::size_t index = 0; index < bytes.size() && index < 16; ++index) {
        *next++ = formatting::upperHexDigits[bytes[index] >> 4];
        *next++ = formatting::upperHexDigits[bytes[index] & 0x0F];
        *next++ = ' ';
    }
    *next++ = '\n';
    writeText(out, {line, static_cast<std::size_t>(next - line)});
}

void writeProblemLine(Output& out, const Problem& problem)
{
    switch (problem.kind) {
    case ProblemKind::recordChecksum:
        print<"*** CRC Error on record of data %08X != %08X ***\n">(out, problem.stored, problem.computed);
        return;
    case ProblemKind::bodySize:
        // The listing's own text: no blank before the closing marks.
        print<"*** invalid %s record size %u %u***\n">(out, problem.record.data(), problem.length, problem.expected);
        return;
    case ProblemKind::keyTooLarge:
        print<"*** cannot store block_cnt increase MAX_ID %d***\n">(out, static_cast<int>(problem.expected));
        return;
    case ProblemKind::invalidLength:
        print<"*** Record %s at %u has invalid length %u, listing stopped ***\n">(out, problem.record.data(),
                                                                                  problem.position, problem.length);
        return;
    case ProblemKind::recordPastEnd:
        print<"*** Record %s at %u length=%u runs past the end of the file at %u, listing stopped ***\n">(
            out, problem.record.data(), problem.position, problem.length, problem.end);
        return;
    case ProblemKind::blockChecksum:
        print<"*** invalid CRC in DATA record ***\n">(out);
        return;
    case ProblemKind::blockPastEnd:
        print<"*** DATA block at %u BlockSize=%u runs past the end of the file at %u, listing stopped ***\n">(
            out, problem.position, problem.length, problem.end);
        return;
    case ProblemKind::descriptorPastEnd:
        print<"  *** BDesc=%u (%u - %u) reaches past the end of the block ***\n">(out, problem.index, problem.position,
                                                                                  problem.end);
        return;
    case ProblemKind::streamPastEnd:
        print<"    *** %s stream runs past the end of the block @%u ***\n">(
            out, problem.stream == StreamPart::data ? "DATA" : "GAP", problem.position);
        return;
    case ProblemKind::invalidElement:
        if (problem.stream == StreamPart::data)
            print<"   *** Invalid DATA : ">(out);
        else
            print<"   *** Invalid %s Gap @%u: ">(out, problem.stream == StreamPart::forwardGap ? "FW" : "BK",
                                                 problem.position);
        writeRawBytes(out, problem.bytes);
        return;
    }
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
    if (end.reason == EndReason::partialHeader)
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
