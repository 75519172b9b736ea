/*
 * Maps problem kinds and numeric codes to their labels, and writes each problem's line for the
 * listing. problemKindOf finds a problem's row by its enum value, and the row's writeLine prints
 * the full marked line. problemWords runs that same function into memory and strips the marks, so
 * reports and listing share one wording. Codes for density types and platforms index their tables
 * after a range check, and unknown ones get a fallback label.
 */
#include "common/vocabulary.h"

#include "common/format.h"
#include "common/table_order.h"

#include <algorithm>
#include <array>

namespace disklens {
namespace {

// Up to 16 bytes as "%02X " each, as an invalid element shows them.
void writeRawBytes(Output& out, StreamBytes bytes)
{
    // Three characters a byte, for 16 bytes, and one for the line end. No terminating zero is
    // needed because the length is passed on; bytes past the sixteenth are dropped, and no bytes
    // leave just the line end.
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

// Both gap directions give "GAP"; the line of an invalid element tells them apart itself.
const char* streamWord(StreamPart stream)
{
    return stream == StreamPart::data ? "DATA" : "GAP";
}

// In the order of ProblemKind.
constexpr std::array<ProblemKindRow, 10> problemKinds = {{
    {ProblemKind::recordChecksum, "record_checksum", ProblemScope::record, false, recordField | checksumFields,
     [](Output& out, const Problem& problem) {
         // The stored checksum stands first and the computed one second.
         print<"*** CRC Error on record of data %08X != %08X ***\n">(out, problem.stored, problem.computed);
     }},
    {ProblemKind::bodySize, "body_size", ProblemScope::record, false, recordField | bodySizeFields,
     [](Output& out, const Problem& problem) {
         // The listing's own text: no blank before the closing marks.
         print<"*** invalid %s record size %u %u***\n">(out, problem.record.data(), problem.length, problem.expected);
     }},
    {ProblemKind::keyTooLarge, "key_too_large", ProblemScope::record, false, keyFields,
     [](Output& out, const Problem& problem) {
         // The limit is printed as a signed number, so a value above the range of int would show
         // as negative.
         print<"*** cannot store block_cnt increase MAX_ID %d***\n">(out, static_cast<int>(problem.expected));
     }},
    {ProblemKind::invalidLength, "invalid_length", ProblemScope::file, true, recordField | lengthField,
     [](Output& out, const Problem& problem) {
         print<"*** Record %s at %u has invalid length %u, listing stopped ***\n">(out, problem.record.data(),
                                                                                   problem.position, problem.length);
     }},
    {ProblemKind::recordPastEnd, "record_past_end", ProblemScope::file, true, recordField | lengthField | fileEndField,
     [](Output& out, const Problem& problem) {
         print<"*** Record %s at %u length=%u runs past the end of the file at %u, listing stopped ***\n">(
             out, problem.record.data(), problem.position, problem.length, problem.end);
     }},
    {ProblemKind::blockChecksum, "block_checksum", ProblemScope::block, false, checksumFields,
     [](Output& out, const Problem&) { print<"*** invalid CRC in DATA record ***\n">(out); }},
    {ProblemKind::blockPastEnd, "block_past_end", ProblemScope::file, true, blockSizeField | fileEndField,
     [](Output& out, const Problem& problem) {
         print<"*** DATA block at %u BlockSize=%u runs past the end of the file at %u, listing stopped ***\n">(
             out, problem.position, problem.length, problem.end);
     }},
    {ProblemKind::descriptorPastEnd, "descriptor_past_end", ProblemScope::descriptor, false, descriptorFields,
     [](Output& out, const Problem& problem) {
         print<"  *** BDesc=%u (%u - %u) reaches past the end of the block ***\n">(out, problem.index, problem.position,
                                                                                   problem.end);
     }},
    {ProblemKind::streamPastEnd, "stream_past_end", ProblemScope::stream, false, streamField,
     [](Output& out, const Problem& problem) {
         print<"    *** %s stream runs past the end of the block @%u ***\n">(out, streamWord(problem.stream),
                                                                             problem.position);
     }},
    {ProblemKind::invalidElement, "invalid_element", ProblemScope::stream, false, streamField | elementFields,
     [](Output& out, const Problem& problem) {
         // The line for data gives no position, while the one for a gap gives its direction and
         // place.
         if (problem.stream == StreamPart::data)
             print<"   *** Invalid DATA : ">(out);
         else
             print<"   *** Invalid %s Gap @%u: ">(out, problem.stream == StreamPart::forwardGap ? "FW" : "BK",
                                                  problem.position);
         // Ends the line, which is why the formats above have no line end of their own.
         writeRawBytes(out, problem.bytes.view());
     }},
}};

// problemKindOf indexes without searching, so a misplaced row would print another problem's line.
// The rows that stop the listing are exactly those of the file scope, a pairing to keep when
// adding one.
static_assert(inEnumOrder(problemKinds, [](const ProblemKindRow& row) { return row.kind; }),
              "one row per problem kind, in the order of ProblemKind");

// No code is stored in a row, because its place in the table is the code.
struct DensityRow {
    const char* label;
    bool protection;
};

// Inserting or reordering a row would relabel the codes after it: code 3 is "Copylock Amiga"
// because it is the fourth row.
constexpr std::array<DensityRow, 10> densityTypes = {{
    {"Invalid", false},
    {"Noise", false},
    {"Auto", false},
    {"Copylock Amiga", true},
    {"Copylock Amiga new", true},
    {"Copylock ST", true},
    {"Speedlock Amiga", true},
    {"Speedlock Amiga Old", true},
    {"Vostrel Amiga", true},
    {"Vostrel key Amiga", true},
}};

}  // namespace

const ProblemKindRow& problemKindOf(ProblemKind kind)
{
    // There is no range check, so `kind` must be a real enumerator.
    return problemKinds[static_cast<std::size_t>(kind)];
}

// Returns a part of the text passed in, without copying. "  *** invalid CRC ***\n" loses its
// blanks and line end, then the opening marks, then the closing ones, and leaves "invalid CRC".
std::string_view withoutMarks(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    // A line of blanks alone finds no first character and is emptied whole.
    line.remove_prefix(first == std::string_view::npos ? line.size() : first);
    // The line end has to go before the closing marks are looked for, or ends_with would not see
    // them.
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    // The search starts behind the three marks. When nothing but blanks follows, it gives npos,
    // and the minimum turns that into removing the whole line.
    if (line.starts_with("***"))
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ', 3)));
    // Closing marks are optional, as the line of an invalid element has none, and a blank before
    // them may be absent.
    if (line.ends_with("***")) {
        line.remove_suffix(3);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
    }
    return line;
}

std::string_view problemWords(const Problem& problem, std::string& scratch)
{
    scratch.clear();
    Output out = memoryOutput(scratch, 1024);
    problemKindOf(problem.kind).writeLine(out, problem);
    // The flush comes before the view is taken, so that the whole line is in `scratch`. The view
    // returned points into it and holds until `scratch` changes or is destroyed.
    flushOutput(out);
    return withoutMarks(scratch);
}

std::string problemWords(const Problem& problem)
{
    std::string scratch;
    // The copy is needed because the view points into a local string that ends with this call.
    return std::string(problemWords(problem, scratch));
}

PlatformLabel platformLabelOf(std::uint32_t code)
{
    constexpr std::array<PlatformLabel, 10> platforms = {{
        {"", false},
        {"Amiga", true},
        {"Atari ST", true},
        {"PC", true},
        {"Amstrad CPC", true},
        {"Spectrum", true},
        {"Sam Coupe", true},
        {"Archimedes", true},
        {"C64", false},
        {"Atari 8-bit", true},
    }};
    return code < platforms.size() ? platforms[code] : PlatformLabel{"Unknown", true};
}

const char* encoderLabelOf(std::uint32_t encoder)
{
    // An unknown encoder gives a null pointer, not a label, so the caller must test it before
    // using it as text.
    return encoder == zoltEncoder ? "ZOLT" : encoder == hvlEncoder ? "HVL" : nullptr;
}

const char* mediumLabelOf(std::uint32_t type)
{
    return type == floppyDiskMedium ? "Floppy Disk" : "Unknown";
}

const char* signalLabelOf(std::uint32_t type)
{
    return type == twoMicrosecondCells ? "2us-cell" : "Invalid";
}

DensityType densityTypeOf(std::uint32_t code)
{
    // The code is a raw number, not an enum, so it is checked before indexing: 9 is the last known
    // one and 10 gives "Unknown". Code 0 counts as known although its label is "Invalid".
    if (code >= densityTypes.size())
        return {"Unknown", false, false};
    return {densityTypes[code].label, true, densityTypes[code].protection};
}

}  // namespace disklens
