/*
 * Writes the results of a check as text for people and as JSON with one object per line: a verdict
 * for each image, then a closing summary. Both forms are fed from the same `ImageVerdict` and
 * `CheckTally`, whose `verdicts` array is read in the order OK, NOTES, DAMAGED, UNREADABLE. The
 * progress line is composed in memory first, because its width decides how much of the current
 * path can follow it. The functions append to the `Output` they are given and leave flushing it to
 * the caller.
 */
#include "listeners/check/check_report.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/version.h"
#include "listeners/json/json_text.h"
#include "listeners/model/verdict.h"

#include <algorithm>
#include <string>

namespace disklens {
namespace {

// "1 track", "2 tracks"
void writeCount(Output& out, std::uint64_t count, const char* noun)
{
    // Only a count of exactly 1 is singular, so zero gives "0 tracks".
    print<"%u %s%s">(out, count, noun, count == 1 ? "" : "s");
}

// Writes its own leading comma, so it must follow another member of an open object. `field` is the
// key that holds the kind: "rule" for damage, "note" for notes. Without findings the array is
// still there, empty.
void writeFindingsJson(Output& out, const char* name, const char* field, const std::vector<Finding>& findings)
{
    print<",\"%s\":[">(out, name);
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const Finding& finding = findings[index];
        print<"%s{\"%s\":\"%s\",\"message\":">(out, index == 0 ? "" : ",", field, findingKindOf(finding.kind).jsonName);
        // The words go through the JSON writer, which adds the quotes; the kind's name is put
        // between quotes as it is and must need no escaping.
        writeJsonBytes(out, finding.words);
        print<",\"count\":%u,\"tracks\":[">(out, finding.count);
        for (std::size_t track = 0; track < finding.tracks.size(); ++track)
            print<"%s{\"cyl\":%u,\"head\":%u}">(out, track == 0 ? "" : ",", finding.tracks[track].cylinder,
                                                finding.tracks[track].head);
        print<"]}">(out);
    }
    print<"]">(out);
}

}  // namespace

// Writes only what stands between the parentheses of a verdict line, without a line break;
// `writeVerdictLine` adds the rest.
void writeVerdictDetail(Output& out, const ImageVerdict& verdict)
{
    switch (verdict.verdict) {
    case Verdict::ok:
        writeCount(out, verdict.geometry.cylinders, "cylinder");
        print<", ">(out);
        writeCount(out, verdict.geometry.heads, "head");
        print<", ">(out);
        writeCount(out, verdict.geometry.tracks, "track");
        print<", ">(out);
        writeCount(out, verdict.geometry.blocks, "block");
        break;
    case Verdict::notes:
        for (std::size_t index = 0; index < verdict.notes.size(); ++index)
            print<"%s%s">(out, index == 0 ? "" : "; ", std::string_view(verdict.notes[index].words));
        break;
    case Verdict::damaged:
        // An image can be damaged by its findings alone, with no problem counted. When the count
        // is not zero, `problems` must hold at least one entry, since `front()` is taken
        // unchecked.
        if (verdict.problemCount != 0) {
            writeCount(out, verdict.problemCount, "problem");
            print<"; first at %u: %s">(out, verdict.problems.front().position,
                                       std::string_view(verdict.problems.front().words));
        }
        // The first finding needs a separator only if the problems were written before it: "2
        // problems; first at 512: x; a; b", but "a; b" without problems.
        for (std::size_t index = 0; index < verdict.damage.size(); ++index)
            print<"%s%s">(out, index == 0 && verdict.problemCount == 0 ? "" : "; ",
                          std::string_view(verdict.damage[index].words));
        break;
    case Verdict::unreadable:
        print<"%s">(out, std::string_view(verdict.reason));
        break;
    }
}

// The path is made printable so that its bytes cannot break up the line. Digests follow the
// closing parenthesis, and only when the image has them.
void writeVerdictLine(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"%s %s (">(out, wordOf(verdict.verdict), std::string_view(printablePath(path)));
    writeVerdictDetail(out, verdict);
    print<")">(out);
    if (verdict.digests)
        print<" content_digest=%s sha256=%s">(out, std::string_view(sha256Hex(verdict.digests->content)),
                                              std::string_view(sha256Hex(verdict.digests->file)));
    print<"\n">(out);
}

void writeVerdictJson(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"{\"type\":\"verdict\",">(out);
    writeJsonPathFields(out, path);
    print<",\"verdict\":\"%s\"">(out, jsonNameOf(verdict.verdict));
    // An unknown size is written as null, so the key is always present; digests, reason and track
    // states are left out when they do not apply.
    if (verdict.size)
        print<",\"size\":%u">(out, *verdict.size);
    else
        print<",\"size\":null">(out);
    if (verdict.digests)
        print<",\"content_digest\":\"%s\",\"sha256\":\"%s\"">(out,
                                                              std::string_view(sha256Hex(verdict.digests->content)),
                                                              std::string_view(sha256Hex(verdict.digests->file)));
    if (verdict.verdict == Verdict::unreadable) {
        print<",\"reason\":">(out);
        writeJsonBytes(out, verdict.reason);
    }
    print<",\"geometry\":{\"cylinders\":%u,\"heads\":%u,\"tracks\":%u,\"blocks\":%u}">(
        out, verdict.geometry.cylinders, verdict.geometry.heads, verdict.geometry.tracks, verdict.geometry.blocks);
    if (verdict.trackGrid) {
        const TrackGrid& grid = *verdict.trackGrid;
        print<",\"track_states\":{\"cylinder\":%u,\"head\":%u,\"cylinders\":%u,\"heads\":%u,\"states\":">(
            out, grid.firstCylinder, grid.firstHead, grid.cylinders, grid.heads);
        writeJsonBytes(out, grid.states);
        print<"}">(out);
    }
    print<",\"counts\":{\"records\":%u,\"data_blocks\":%u,\"problems\":%u,\"alarms\":%u}">(
        out, verdict.records, verdict.dataBlocks, verdict.problemCount, verdict.alarms);
    writeFindingsJson(out, "damage", "rule", verdict.damage);
    writeFindingsJson(out, "notes", "note", verdict.notes);
    print<",\"problems\":[">(out);
    // Each stored `json` holds members behind one leading character, without a closing brace. That
    // character is dropped and the braces are added here, so `,"a":1` becomes `{"a":1}`. The text
    // must not be empty, or `substr(1)` throws.
    for (std::size_t index = 0; index < verdict.problems.size(); ++index)
        print<"%s{%s}">(out, index == 0 ? "" : ",", std::string_view(verdict.problems[index].json).substr(1));
    print<"]}\n">(out);
}

void writeClosingLine(Output& out, const CheckTally& tally, const CheckEnding& ending)
{
    // The noun agrees with the number just before it: "Interrupted after 1 of 5 images", but "1
    // image checked".
    const char* plural = (ending.interrupted ? ending.total : tally.images()) == 1 ? "" : "s";
    if (ending.interrupted)
        print<"Interrupted after %u of %u image%s: ">(out, tally.images(), ending.total, plural);
    else
        print<"%u image%s checked: ">(out, tally.images(), plural);
    print<"%u OK, %u NOTES, %u DAMAGED">(out, tally.verdicts[0], tally.verdicts[1], tally.verdicts[2]);
    // Status 3 with "0 DAMAGED" says why.
    if (ending.strict)
        print<" (+%u NOTES counted as damage)">(out, tally.verdicts[1]);
    print<", %u UNREADABLE\n">(out, tally.verdicts[3]);
}

void writeCheckSummaryJson(Output& out, const CheckTally& tally, const CheckEnding& ending)
{
    print<"{\"type\":\"check_summary\",\"images\":%u,\"ok\":%u,\"notes\":%u,\"damaged\":%u,\"unreadable\":%u">(
        out, tally.images(), tally.verdicts[0], tally.verdicts[1], tally.verdicts[2], tally.verdicts[3]);
    // A check that ran to its end has neither of these members.
    if (ending.interrupted)
        print<",\"interrupted\":true,\"images_total\":%u">(out, ending.total);
    print<",\"strict\":%s,\"status\":%d">(out, ending.strict ? "true" : "false", ending.status);
    // Last, so that a comparison of two reports can leave them out.
    print<",\"version\":\"%s\",\"started\":">(out, toolVersion());
    writeJsonBytes(out, ending.started);
    const CheckOptions& options = ending.options;
    print<",\"duration_ms\":%u,\"options\":{\"digest\":%s,\"quiet\":%s,\"files_from\":%s,\"jobs\":%u}}\n">(
        out, ending.milliseconds, options.digest ? "true" : "false", options.quiet ? "true" : "false",
        options.filesFrom ? "true" : "false", options.jobs);
}

std::string utcTimeOf(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    // `floor` rounds down even before 1970, where a plain cast would round towards zero, so the
    // time left within the day is never negative. For example, 86461.9 seconds become 86461, which
    // is day 1 and 61 seconds: 1970-01-02T00:01:01Z.
    const auto seconds = floor<std::chrono::seconds>(moment);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    std::string text;
    Output out = memoryOutput(text, 64);
    print<"%04d-%02u-%02uT%02u:%02u:%02uZ">(
        out, static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<unsigned>(time.hours().count()), static_cast<unsigned>(time.minutes().count()),
        static_cast<unsigned>(time.seconds().count()));
    // Whatever the output still buffers must be in `text` before it is returned.
    flushOutput(out);
    return text;
}

namespace {

// "0:41", "1:02:03"
void writeDuration(Output& out, std::uint64_t seconds)
{
    // 3723 seconds give 1, 62 % 60 = 2 and 3, so "1:02:03". Below an hour the minutes lead and are
    // not padded: 41 gives "0:41".
    if (seconds >= 3600)
        print<"%u:%02u:%02u">(out, seconds / 3600, static_cast<unsigned>(seconds / 60 % 60),
                              static_cast<unsigned>(seconds % 60));
    else
        print<"%u:%02u">(out, seconds / 60, static_cast<unsigned>(seconds % 60));
}

// Columns, not bytes: a UTF-8 sequence takes one.
std::size_t columnsOf(std::string_view text)
{
    // Counts the bytes that do not continue a sequence, those not of the form 10xxxxxx: the two
    // bytes C3 A9 count once.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// The end of `text` that fits in `columns`, from the start of a character.
std::string_view lastColumns(std::string_view text, std::size_t columns)
{
    // Walks back one character at a time, moving `start` only once the character is known to fit.
    // "abcdef" with 3 columns stops at the "c" and gives "def". The result is a view into `text`,
    // which must outlive it.
    std::size_t start = text.size();
    for (std::size_t taken = 0; start > 0;) {
        // Steps back over continuation bytes to the lead byte, so that no character is cut in
        // half.
        std::size_t lead = start - 1;
        while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        if (++taken > columns)
            break;
        start = lead;
    }
    return text.substr(start);
}

}  // namespace

// Returns the columns written, which can be used to clear the line later. It writes neither a line
// break nor a carriage return; placing the cursor is left to the caller.
std::size_t writeProgress(Output& out, const ProgressFacts& facts)
{
    std::string line;
    Output text = memoryOutput(line, 256);
    // Measured in bytes when their total is known, otherwise in images, and 0 when there is
    // neither. The division rounds down: 2 of 3 images show as 66.
    const std::uint64_t share = facts.bytesTotal != 0 ? facts.bytesDone * 100 / facts.bytesTotal
                                : facts.total != 0    ? facts.done * 100 / facts.total
                                                      : 0;
    print<"%u/%u images, %u">(text, facts.done, facts.total, share);
    writeText(text, "% done");  // the formatter takes no "%%"
    if (facts.secondsLeft) {
        print<", ">(text);
        writeDuration(text, *facts.secondsLeft);
        print<" left">(text);
    }
    print<": %u OK, %u NOTES, %u DAMAGED, %u UNREADABLE">(text, facts.tally.verdicts[0], facts.tally.verdicts[1],
                                                          facts.tally.verdicts[2], facts.tally.verdicts[3]);
    flushOutput(text);
    // The line never reaches the last column, where a terminal would wrap it.
    const std::size_t room = facts.width > 1 ? facts.width - 1 : 0;
    const std::size_t used = columnsOf(line);
    const std::string reading = printablePath(facts.reading);
    constexpr std::size_t fewestColumns = 8;  // of a path shortened to "..." and its end
    // The path is shown only if the "; " and at least the shortest form of it fit; otherwise the
    // counts stand alone.
    if (!reading.empty() && used + 2 + fewestColumns <= room) {
        const std::size_t left = room - used - 2;
        const std::size_t columns = columnsOf(reading);
        if (columns <= left) {
            print<"%s; %s">(out, std::string_view(line), std::string_view(reading));
            return used + 2 + columns;
        }
        // `left` is at least 8 here, so taking 3 for the dots cannot wrap around. With a width of
        // 80 and 60 columns used, `left` is 17, a longer path keeps its last 14 columns, and 60 +
        // 5 + 14 = 79 fills the room exactly.
        const std::string_view end = lastColumns(reading, left - 3);
        print<"%s; ...%s">(out, std::string_view(line), end);
        // The 5 are the columns of "; ...". The end is measured again, not assumed to fill its
        // space.
        return used + 5 + columnsOf(end);
    }
    // At a width of 0 or 1 there is no room: nothing is written and 0 is returned.
    writeText(out, std::string_view(line).substr(0, room));  // ASCII: bytes are columns
    return std::min(used, room);
}

}  // namespace disklens
