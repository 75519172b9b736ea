/*
 * Turns the enum values and fact structs of the disk model into English words and JSON names.
 * Names and most short words come from constant tables indexed by the enum's value, which is why
 * row order is checked at compile time; the way back, from a name or symbol to a value, is a
 * search of the same tables. A finding goes through its row's function, which builds the sentence
 * from shared helpers for plurals and track lists. Track troubles, unreadable files and image ends
 * are worded by branches on their kind, with the vocabulary supplying a problem's own text. The
 * tables are the one thing the functions share, so calls may come in any order.
 */
#include "common/verdict_words.h"

#include "common/format.h"
#include "common/table_order.h"
#include "common/vocabulary.h"

#include <algorithm>
#include <array>

namespace disklens {
namespace {

// Ties a kind to its JSON name and to the function that words it. A plain function pointer, which
// a lambda without captures converts to, lets the table be constexpr.
struct FindingRow {
    FindingKind kind;
    const char* jsonName;
    // Reads the fields that the row's kind sets, so a finding must reach the row of its own kind.
    std::string (*words)(const Finding& finding);
};

// "12.1, 13.0 and 3 more": the first tracks by name, of `count` in all.
// Appended in place: a check's report says this of nearly every image.
void appendNamesOf(std::string& words, const std::vector<TrackId>& tracks, std::uint64_t count)
{
    // The list may be shorter than the count, as it is capped, and the words name at most
    // tracksNamed of it.
    const std::size_t named = std::min(tracks.size(), tracksNamed);
    for (std::size_t index = 0; index < named; ++index) {
        if (index != 0)
            words += ", ";
        appendTrackName(words, tracks[index]);
    }
    // The rest is taken from the full count, not from the list's length: 11 tracks give 8 names
    // and "and 3 more". The comparison also keeps the unsigned subtraction from wrapping when the
    // count is the smaller.
    if (count > named)
        words.append(" and ").append(std::to_string(count - named)).append(" more");
}

// The same list as a new string, for use inside an expression.
std::string namesOf(const std::vector<TrackId>& tracks, std::uint64_t count)
{
    std::string words;
    appendNamesOf(words, tracks, count);
    return words;
}

// " on track 01.0", " on tracks 00.0, 00.1 and 3 more"
std::string onTracks(const Finding& finding)
{
    std::string words;
    // Without tracks the phrase vanishes, so that a caller can append the result unconditionally.
    if (finding.count == 0)
        return words;
    // The blank belongs to the chosen word, so the names follow directly.
    words.append(" on ").append(forCount(finding.count, "track ", "tracks "));
    appendNamesOf(words, finding.tracks, finding.count);
    return words;
}

// "no data block for track 12.1", "no data block for 2 tracks: 12.1, 13.0"
std::string forTracks(std::string_view words, const Finding& finding)
{
    const std::string start = std::string(words) + " for ";
    // A count of 1 needs its track in the list: front() on an empty vector is undefined.
    if (finding.count == 1)
        return start + "track " + trackName(finding.tracks.front());
    return start + counted(finding.count, "track", "tracks") + ": " + namesOf(finding.tracks, finding.count);
}

// Names runs instead of single tracks: on a disk of two heads, the runs 12.1 to 13.0 and 20.0 to
// 20.0 give "3 tracks missing: 12.1-13.0, 20.0".
std::string missingWords(const Finding& finding)
{
    // 2^64 is one more than a 64-bit count can hold, so it is spelled out as text and `count` is
    // not read.
    std::string words = finding.everyTrack ? "18446744073709551616 tracks" : counted(finding.count, "track", "tracks");
    words += " missing: ";
    for (std::size_t index = 0; index < finding.runs.size(); ++index) {
        const TrackSpan& run = finding.runs[index];
        if (index != 0)
            words += ", ";
        appendTrackName(words, run.first);
        // A run of one track has the same first and last, and is named once without a dash.
        if (!(run.last == run.first)) {
            words += '-';
            appendTrackName(words, run.last);
        }
    }
    // Counts runs, not tracks: these may stand for many more tracks than the number says.
    if (finding.moreRuns != 0)
        words += " and " + counted(finding.moreRuns, "more run", "more runs");
    return words;
}

// "the first record header is damaged: it reads zOLT, its checksum fits ZOLT"
std::string repairWords(const FirstHeader& first)
{
    const std::string start = "the first record header is damaged: it reads ";
    // Length comes before name: if both differ from the repaired header, the words tell of the
    // length alone.
    if (first.length != first.repairedLength)
        return start + "length " + std::to_string(first.length) + ", its checksum fits length " +
               std::to_string(first.repairedLength);
    // Both names are appended as C strings, so each must end in a zero byte.
    return start + first.name.data() + ", its checksum fits " + first.repairedName.data();
}

std::string trailingWords(const Finding& finding)
{
    // Rebuilds an image end from the finding, so that endWords holds the wording once. It has
    // words for partialHeader and zeroId alone; a finding left at the default ending, endOfFile,
    // would yield an empty string.
    ImageEnd end{finding.ending, finding.position};
    // endWords tests this field but prints `position`, so the value stored here does not reach the
    // text.
    end.nonzeroAfter = finding.position;
    return endWords(end);
}

std::string orphanWords(const Finding& finding)
{
    const std::string at = std::to_string(finding.position);
    if (finding.count == 1)
        return "a data block of no track at " + at;
    return counted(finding.count, "data block", "data blocks") + " of no track, the first at " + at;
}

// `value`, the number of records, is worded for a single track only: 2 gives "twice", 3 gives "3
// times". For several tracks the words list them and leave it out.
std::string doubledWords(const Finding& finding)
{
    if (finding.count == 1)
        return "track " + trackName(finding.tracks.front()) + " described " +
               (finding.value == 2 ? std::string("twice") : std::to_string(finding.value) + " times");
    return counted(finding.count, "track", "tracks") +
           " described more than once: " + namesOf(finding.tracks, finding.count);
}

std::string corruptRecordWords(const Finding& finding)
{
    // Built before the branch because both wordings name the first record and its position.
    const std::string first = std::string(finding.record.data()) + " at " + std::to_string(finding.position);
    if (finding.count == 1)
        return "a record of unknown kind " + first + " whose checksum differs";
    return counted(finding.count, "record", "records") + " of unknown kinds whose checksums differ, the first " + first;
}

// A kind's count is shown from 2 on, as in "records of kinds not decoded: ABCD EFGH (3)".
std::string unknownKindsWords(const Finding& finding)
{
    std::string words = "records of kinds not decoded:";
    for (const auto& [kind, count] : finding.kinds)
        words += " " + std::string(kind.data()) + (count > 1 ? " (" + std::to_string(count) + ")" : "");
    return words;
}

std::string unknownElementsWords(const Finding& finding)
{
    // Each number carries "data" or "gap" because the two numberings are separate: type 4 is "Raw"
    // among data elements and unknown among gap elements.
    std::string words = "element types not decoded:";
    for (const unsigned type : finding.dataTypes)
        words += " data " + std::to_string(type);
    for (const unsigned type : finding.gapTypes)
        words += " gap " + std::to_string(type);
    return words;
}

// In the order of FindingKind.
constexpr std::array<FindingRow, 26> findingRows = {{
    {FindingKind::trailingBytes, "trailing_bytes", trailingWords},
    {FindingKind::noInfo, "no_info", [](const Finding&) { return std::string("no INFO record"); }},
    {FindingKind::noDataBlock, "no_data_block", [](const Finding& f) { return forTracks("no data block", f); }},
    {FindingKind::orphanBlock, "orphan_block", orphanWords},
    {FindingKind::secondBlock, "second_block",
     [](const Finding& f) { return forTracks(forCount(f.count, "a second data block", "second data blocks"), f); }},
    {FindingKind::doubledTrack, "doubled_track", doubledWords},
    {FindingKind::missingTracks, "missing_tracks", missingWords},
    {FindingKind::damagedFirstHeader, "damaged_first_header", [](const Finding& f) { return repairWords(f.header); }},
    {FindingKind::corruptUnknownRecord, "corrupt_unknown_record", corruptRecordWords},
    {FindingKind::joinedImages, "joined_images",
     [](const Finding& f) { return "another image begins at " + std::to_string(f.position) + ": two files joined?"; }},
    {FindingKind::unendedRecord, "unended_record",
     [](const Finding& f) {
         return "the record at " + std::to_string(f.position) + " goes on past " + std::to_string(f.value) +
                " MiB after the last record whose checksum fits, where reading stopped";
     }},
    {FindingKind::unknownEncoder, "unknown_encoder",
     [](const Finding& f) {
         return "unknown encoder type " + std::to_string(f.value) + " (gap streams not decoded)" + onTracks(f);
     }},
    {FindingKind::fuzzyElements, "fuzzy_elements", [](const Finding& f) { return "fuzzy elements" + onTracks(f); }},
    {FindingKind::protection, "protection",
     [](const Finding& f) { return densityTypeOf(static_cast<std::uint32_t>(f.value)).label + onTracks(f); }},
    {FindingKind::noiseTracks, "noise_tracks", [](const Finding& f) { return "noise" + onTracks(f); }},
    {FindingKind::loopingGaps, "looping_gaps",
     [](const Finding& f) {
         // Two counts meet here: `value` counts the gaps and `count` the tracks, so three gaps on
         // one track read "3 looping gaps on track 05.0".
         return (f.value == 1 ? std::string("a looping gap") : counted(f.value, "looping gap", "looping gaps")) +
                onTracks(f);
     }},
    {FindingKind::unknownDensityTypes, "unknown_density_types",
     [](const Finding& f) { return "unknown density type " + std::to_string(f.value) + onTracks(f); }},
    {FindingKind::unknownRecordKinds, "unknown_record_kinds", unknownKindsWords},
    {FindingKind::unknownElementTypes, "unknown_element_types", unknownElementsWords},
    {FindingKind::zeroPadding, "zero_padding",
     [](const Finding& f) { return counted(f.count, "byte", "bytes") + " of zero padding after the last record"; }},
    {FindingKind::unreadEnd, "unread_end",
     [](const Finding& f) {
         return "the listing ends at a record id that begins with a zero byte at " + std::to_string(f.position) +
                "; what follows was not read";
     }},
    {FindingKind::outsideRange, "outside_range",
     [](const Finding& f) {
         return counted(f.count, "track", "tracks") + " outside the declared range: " + namesOf(f.tracks, f.count);
     }},
    {FindingKind::noEndFound, "no_end_found",
     [](const Finding& f) { return "no end within " + std::to_string(f.value) + " MiB after the last record"; }},
    {FindingKind::noLeadingZolt, "no_leading_zolt",
     [](const Finding&) {
         // The explicit std::string sets the lambda's return type; a bare literal would make it
         // const char*, which does not convert to the row's function pointer.
         return std::string("the image does not begin with a ZOLT record: its first bytes may be lost");
     }},
    {FindingKind::secondExtensionInfo, "second_ctei",
     [](const Finding& f) {
         // `count` includes the first record, so 2 means one too many, and 3 gives "3 CTEI
         // records".
         return f.count == 2 ? std::string("a second CTEI record") : counted(f.count, "CTEI record", "CTEI records");
     }},
    {FindingKind::keyPastListing, "key_past_listing",
     [](const Finding& f) {
         // Noun and pronoun take the same count, so that they agree: "a data key ... none of its
         // blocks", "data keys ... none of their blocks".
         return forCount(f.count, "a data key past 255", "data keys past 255") + onTracks(f) +
                ": the listing counts none of " + forCount(f.count, "its", "their") + " blocks";
     }},
}};

// The lookups index by the enum's value, so a row out of place would give one kind the words of
// another. The array's size is written by hand: a new kind needs a row and a larger size.
static_assert(inEnumOrder(findingRows, [](const FindingRow& row) { return row.kind; }),
              "one row per finding kind, in the order of FindingKind");
static_assert(inEnumOrder(shadeRows, [](const ShadeRow& row) { return row.shade; }),
              "one row per shade, in the order of Shade");

}  // namespace

// This table and the next are defined in the header but checked here, where the lookups that rely
// on their order are.
static_assert(inEnumOrder(verdictRows, [](const VerdictRow& row) { return row.verdict; }),
              "one row per verdict, in the order of Verdict");
static_assert(inEnumOrder(changeRows, [](const ChangeRow& row) { return row.kind; }),
              "one row per change kind, in the order of ChangeKind");

// The index is not checked, so the value must be an enumerator. A verdict read from text comes
// through verdictNamed, which returns nothing else.
const char* wordOf(Verdict verdict)
{
    return verdictRows[static_cast<std::size_t>(verdict)].word;
}

const char* jsonNameOf(Verdict verdict)
{
    return verdictRows[static_cast<std::size_t>(verdict)].jsonName;
}

// Matches the whole name and its case: "ok" is found, "OK" is not.
std::optional<Verdict> verdictNamed(std::string_view jsonName)
{
    for (const VerdictRow& row : verdictRows)
        if (jsonName == row.jsonName)
            return row.verdict;
    return std::nullopt;
}

const char* jsonNameOf(ChangeKind kind)
{
    return changeRows[static_cast<std::size_t>(kind)].jsonName;
}

// Differs from changeWords' counterpart for counts in one row: "moved from" expects the earlier
// path after it, where a count says "moved".
const char* changeWords(ChangeKind kind)
{
    return changeRows[static_cast<std::size_t>(kind)].words;
}

const char* changeCountWords(ChangeKind kind)
{
    return changeRows[static_cast<std::size_t>(kind)].countWords;
}

// Searches JSON names, not enumerator names: ChangeKind::added is found as "new", and "added"
// gives none.
std::optional<ChangeKind> changeKindNamed(std::string_view jsonName)
{
    for (const ChangeRow& row : changeRows)
        if (jsonName == row.jsonName)
            return row.kind;
    return std::nullopt;
}

const char* stateName(TrackState state)
{
    // In the order of TrackState.
    constexpr std::array<const char*, 5> words = {"intact", "damaged", "noise", "unformatted", "missing"};
    // The array's order is kept by hand, so a change to TrackState must be made in its words too.
    return words[static_cast<std::size_t>(state)];
}

const char* jsonNameOf(FindingKind kind)
{
    return findingRows[static_cast<std::size_t>(kind)].jsonName;
}

void writeTrackName(Output& out, const TrackId& track)
{
    print<"%02u.%u">(out, track.cylinder, track.head);
}

void appendTrackName(std::string& words, const TrackId& track)
{
    // As writeTrackName's "%02u.%u", without an output to format through.
    if (track.cylinder < 10)
        words += '0';
    // The padding is a least width, not a fixed one: cylinder 7 gives "07" and 100 stays "100".
    // The head is not padded.
    words += std::to_string(track.cylinder);
    words += '.';
    words += std::to_string(track.head);
}

std::string trackName(const TrackId& track)
{
    std::string name;
    appendTrackName(name, track);
    return name;
}

// Returns one of the two pointers passed in and copies nothing, so the result lives as long as the
// caller's string. Zero takes the plural.
const char* forCount(std::uint64_t count, const char* one, const char* many)
{
    return count == 1 ? one : many;
}

const char* pluralEnding(std::uint64_t count)
{
    return forCount(count, "", "s");
}

std::string counted(std::uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + forCount(count, one, many);
}

// The reference is to a constant table and stays valid for the whole run.
const ShadeRow& shadeRowOf(Shade shade)
{
    return shadeRows[static_cast<std::size_t>(shade)];
}

const char* shadeName(Shade shade)
{
    return shadeRowOf(shade).word;
}

namespace {

// This symbol and the next must differ from those in shadeRows, or gridCellOf would read them back
// as a shade.
constexpr char noTrackSymbol = ' ';
constexpr char unknownShadeSymbol = '?';

}  // namespace

// Writes the cells in their stored order without line breaks; cutting the string into rows of
// `cylinders` symbols is left to the caller. A cell's shade is read only if `holds` says that it
// has one.
std::string gridSymbols(const TrackGrid& grid)
{
    std::string symbols;
    symbols.reserve(grid.cells.size());
    for (const GridCell& cell : grid.cells)
        symbols += cell.holds == GridCell::Holds::shade     ? shadeRowOf(cell.shade).symbol
                   : cell.holds == GridCell::Holds::noTrack ? noTrackSymbol
                                                            : unknownShadeSymbol;
    return symbols;
}

std::optional<GridCell> gridCellOf(char symbol)
{
    // The blank needs its own test, as the range for unknown shades below begins after it.
    if (symbol == noTrackSymbol)
        return GridCell{};
    // Known symbols are looked up before that range, which contains them too. '?' is in no row, so
    // it falls through and comes back as an unknown shade, as gridSymbols wrote it.
    for (const ShadeRow& row : shadeRows)
        if (row.symbol == symbol)
            return GridCell{GridCell::Holds::shade, row.shade};
    // A later release may add a shade: any other printable ASCII symbol is one.
    if (symbol > ' ' && symbol < 0x7F)
        return GridCell{GridCell::Holds::unknownShade};
    // Control characters and DEL end here, and so do bytes from 0x80 on, whether char is signed
    // (then they are negative) or not.
    return std::nullopt;
}

std::string findingWords(const Finding& finding)
{
    // The kind picks the row, and the row's function gets the whole finding, since each kind keeps
    // its facts in different fields.
    return findingRows[static_cast<std::size_t>(finding.kind)].words(finding);
}

std::string locatedWords(const Problem& problem)
{
    std::string words = problemWords(problem);
    // The scope decides whether a position is added: record and block problems get one, the other
    // scopes keep the listing's words as they are.
    switch (problemKindOf(problem.kind).scope) {
    case ProblemScope::record:
        return words + " (" + problem.record.data() + " record @" + std::to_string(problem.position) + ")";
    case ProblemScope::block:
        return words + " (block @" + std::to_string(problem.position) + ")";
    case ProblemScope::descriptor:
    case ProblemScope::stream:
    case ProblemScope::file:
        break;
    }
    return words;
}

// `problem` and `position` are each read for one kind alone, so the other kinds may leave them at
// their defaults.
std::string troubleWords(const TrackTrouble& trouble)
{
    switch (trouble.kind) {
    case TrackTroubleKind::problem:
        return locatedWords(trouble.problem);
    case TrackTroubleKind::noDataBlock:
        return "no DATA block";
    case TrackTroubleKind::noDataBlockBeforeStop:
        return "no DATA block before reading stopped";
    case TrackTroubleKind::secondImageRecord:
        return "a second IMGE record for this track";
    case TrackTroubleKind::secondDataBlock:
        return "a second DATA block for this track (block @" + std::to_string(trouble.position) + ")";
    }
    // Reached only by a value that is no enumerator, as each case above returns.
    return {};
}

std::string unreadableWords(const Unreadable& unreadable)
{
    switch (unreadable.kind) {
    case UnreadableKind::none:
        // No trouble means no words: `none` leaves the switch for the empty string at the end.
        break;
    case UnreadableKind::systemError:
        // The text is the error category's own, so it may differ between platforms.
        return unreadable.error.message();
    case UnreadableKind::notRegularFile:
        return "not a regular file";
    case UnreadableKind::noImagesInFolder:
        return "no .vqd files in it";
    case UnreadableKind::emptyList:
        return "the list of files names no path";
    case UnreadableKind::emptyFile:
        return "not a VQD image: it is empty";
    case UnreadableKind::noImageHeader:
        return "not a VQD image: it does not begin with a record header of a known kind";
    case UnreadableKind::brokenFirstHeader:
        return "the first record header is damaged beyond repair: " + std::string(unreadable.header.name.data()) +
               " with a length of " + std::to_string(unreadable.header.length);
    case UnreadableKind::tooManyTracks:
        // Taken from the constant, so that the words follow the limit: 1 << 16 reads "65536".
        return "more than " + std::to_string(maxTrackRecords) +
               " track records: more tracks than any disk holds, and the image is not judged";
    }
    return {};
}

std::string endWords(const ImageEnd& end)
{
    // Both tests require nonzeroAfter, so an end followed by nothing but zeros is padding and gets
    // no words.
    if (end.reason == EndReason::partialHeader && end.nonzeroAfter)
        return "the file ends inside the record header at " + std::to_string(end.position);
    if (end.reason == EndReason::zeroId && end.nonzeroAfter)
        return "nonzero bytes after a record id that begins with a zero byte at " + std::to_string(end.position);
    return {};
}

std::string stoppedEarlyWords(const ImageEnd& end, const std::optional<Problem>& stopping)
{
    // Asked first, so that these ends read the same here as in a trailingBytes finding, which uses
    // endWords too.
    if (std::string words = endWords(end); !words.empty())
        return words;
    // A damaged end without its problem falls through to the empty string, as there is nothing to
    // locate.
    if (end.reason == EndReason::damaged && stopping)
        return locatedWords(*stopping);
    if (end.reason == EndReason::readError)
        return "a read error at " + std::to_string(end.position);
    return {};
}

}  // namespace disklens
