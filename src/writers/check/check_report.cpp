/*
 * Turns the verdicts of a collection check into text lines or JSON objects, one for an image and
 * one that closes the check with its tallies. The writers keep no state between calls, so the
 * caller sets the order. An image's verdict is written as a start and an end, and what changed
 * since an earlier check can go between the two while the line or object is still open. The
 * progress line is first built in memory instead, because it has to be measured and cut to the
 * terminal's width.
 */
#include "writers/check/check_report.h"

#include "common/format.h"
#include "common/json_text.h"
#include "common/printable.h"
#include "common/utf8.h"
#include "common/verdict_words.h"
#include "common/version.h"
#include "common/vocabulary.h"
#include "content/canonical_form.h"
#include "listeners/json/json_listing.h"
#include "model/verdict.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {
namespace {

// "1 track", "2 tracks"
void writeCount(Output& out, std::uint64_t count, const char* noun)
{
    print<"%u %s%s">(out, count, noun, pluralEnding(count));
}

// Most paths are printable ASCII, which printablePath keeps as it is: those
// go out without a copy.
void writePrintablePath(Output& out, std::string_view path)
{
    if (std::all_of(path.begin(), path.end(), [](char byte) { return byte >= ' ' && byte <= '~'; }))
        print<"%s">(out, path);
    else
        print<"%s">(out, std::string_view(printablePath(path)));
}

// The order in which the tally's counts stand, in the text lines as well as in the summary object.
constexpr std::array<Verdict, 4> everyVerdict = {Verdict::ok, Verdict::notes, Verdict::damaged, Verdict::unreadable};

// "5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE"; with `strict`, NOTES counted as damage say so after DAMAGED,
// so that status 3 with "0 DAMAGED" says why.
void writeTally(Output& out, const CheckTally& tally, bool strict)
{
    for (const Verdict verdict : everyVerdict) {
        print<"%s%u %s">(out, verdict == Verdict::ok ? "" : ", ", tally.of(verdict), wordOf(verdict));
        // With `strict`, 2 notes and no damage read "0 DAMAGED (+2 NOTES counted as damage)". The
        // notes keep their own count before it as well.
        if (strict && verdict == Verdict::damaged)
            print<" (+%u %s counted as damage)">(out, tally.of(Verdict::notes), wordOf(Verdict::notes));
    }
}

// "; since the earlier check: 5 unchanged, 2 changed, 1 moved, 1 new, 1 gone"
void writeChangeTally(Output& out, const ChangeTally& tally)
{
    // The text adds content and container changes into one number, which the JSON tally keeps
    // apart: 2 of one and 1 of the other read "3 changed".
    print<"; since the earlier check%s: %u unchanged, %u changed, %u moved, %u new">(
        out, tally.bySha256Alone ? " (of another digest version: contents compared by sha256 alone)" : "",
        tally.of(ChangeKind::unchanged), tally.of(ChangeKind::contentChanged) + tally.of(ChangeKind::containerChanged),
        tally.of(ChangeKind::moved), tally.of(ChangeKind::added));
    // An unset count says nothing about gone images, while a known zero is printed as "0 gone".
    if (tally.gone)
        print<", %u gone">(out, *tally.gone);
    if (tally.unseen != 0) {
        print<", %u unseen">(out, tally.unseen);
        if (!tally.oldestLastSeenText().empty())
            print<" (the oldest last seen %s)">(out, tally.oldestLastSeenText());
    }
    if (!tally.fewMatched)
        return;
    // The question below reads on from either wording: "none of the 12 earlier images" or "only 3
    // of the 40 earlier images".
    if (tally.matched == 0)
        print<"; none of the %u earlier image%s">(out, tally.earlierImages, pluralEnding(tally.earlierImages));
    else
        print<"; only %u of the %u earlier images">(out, tally.matched, tally.earlierImages);
    print<" matched by path or by file: is the earlier check of another collection, or were its paths given "
          "otherwise (relative against absolute)?">(out);
}

void writeChangeTallyJson(Output& out, const ChangeTally& tally)
{
    print<",\"since_earlier\":{">(out);
    // The index is cast to ChangeKind, so the array must keep the order of the enum. A kind with
    // no images still gets its key, with 0.
    for (std::size_t kind = 0; kind < tally.changes.size(); ++kind)
        print<"%s\"%s\":%u">(out, kind == 0 ? "" : ",", jsonNameOf(static_cast<ChangeKind>(kind)), tally.changes[kind]);
    if (tally.gone)
        print<",\"gone\":%u">(out, *tally.gone);
    print<",\"unseen\":%u">(out, tally.unseen);
    if (!tally.oldestLastSeenText().empty()) {
        print<",\"oldest_last_seen\":">(out);
        writeJsonBytes(out, tally.oldestLastSeenText());
    }
    print<",\"earlier_images\":%u,\"matched\":%u">(out, tally.earlierImages, tally.matched);
    // The key appears only when it is true, so a reader has to take a missing one as false.
    if (tally.fewMatched)
        print<",\"few_matched\":true">(out);
    print<",\"by_sha256_alone\":%s}">(out, tally.bySha256Alone ? "true" : "false");
}

// Serves both lists of a verdict: `name` is the key of the array and `field` the key that holds a
// finding's kind, "rule" for damage and "note" for notes. An empty list still gives its key, with
// [].
void writeFindingsJson(Output& out, const char* name, const char* field, const std::vector<Finding>& findings)
{
    print<",\"%s\":[">(out, name);
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const Finding& finding = findings[index];
        print<"%s{\"%s\":\"%s\",\"message\":">(out, index == 0 ? "" : ",", field, jsonNameOf(finding.kind));
        writeJsonBytes(out, findingWords(finding));
        // The count is the finding's own and is not worked out from the tracks listed after it.
        print<",\"count\":%u,\"tracks\":[">(out, finding.count);
        for (std::size_t track = 0; track < finding.tracks.size(); ++track)
            print<"%s{\"cyl\":%u,\"head\":%u}">(out, track == 0 ? "" : ",", finding.tracks[track].cylinder,
                                                finding.tracks[track].head);
        print<"]}">(out);
    }
    print<"]">(out);
}

}  // namespace

namespace {

void writeGeometry(Output& out, const Geometry& geometry)
{
    writeCount(out, geometry.cylinders, "cylinder");
    print<", ">(out);
    writeCount(out, geometry.heads, "head");
    print<", ">(out);
    writeCount(out, geometry.tracks, "track");
    print<", ">(out);
    writeCount(out, geometry.blocks, "block");
}

// Each item's words, after "; " but for the first when `first`.
template <typename Items, typename WordsOf>
void writeJoined(Output& out, const Items& items, bool first, WordsOf wordsOf)
{
    for (const auto& item : items) {
        // wordsOf may return a temporary string. It lives until the whole print statement ends, so
        // the view into it holds long enough.
        print<"%s%s">(out, first ? "" : "; ", std::string_view(wordsOf(item)));
        first = false;
    }
}

// Gives a view of the string that the detail already holds, so writeJoined can treat made words
// and findings alike without a copy.
std::string_view asWords(const std::string& words)
{
    return words;
}

}  // namespace

// From the facts straight to the output, with no detail made first: it is
// written for every image of a collection.
void writeVerdictDetail(Output& out, const ImageVerdict& verdict)
{
    switch (verdict.verdict) {
    case Verdict::ok:
        writeGeometry(out, verdict.geometry);
        break;
    case Verdict::notes:
        writeJoined(out, verdict.notes, true, findingWords);
        break;
    case Verdict::damaged:
        // An image can be damaged by broken rules alone, with no problem counted. The detail then
        // starts with the first rule.
        if (verdict.problemCount != 0) {
            writeCount(out, verdict.problemCount, "problem");
            std::string scratch;
            // The problem list can be empty although problems were counted; the position then
            // falls back to 0 and the words to nothing. `scratch` is declared outside this
            // statement because the view returned may point into it.
            const std::string_view first =
                verdict.problems.empty() ? std::string_view() : problemWords(verdict.problems.front(), scratch);
            print<"; first at %u: %s">(out, verdict.problems.empty() ? 0 : verdict.problems.front().position, first);
        }
        // After a problem count the first rule needs a "; " before it, without one it opens the
        // detail. So 3 problems and one broken rule read "3 problems; first at 1024: ...; " and
        // then the rule.
        writeJoined(out, verdict.damage, verdict.problemCount == 0, findingWords);
        break;
    case Verdict::unreadable:
        print<"%s">(out, std::string_view(unreadableWords(verdict.unreadable)));
        break;
    }
}

// Takes the same branches with the same separators as the overload for ImageVerdict, but from
// words made beforehand. A change of wording or order in one has to be made in the other too, or
// the same verdict reads differently in the two forms.
void writeVerdictDetail(Output& out, const VerdictDetail& detail)
{
    switch (detail.verdict) {
    case Verdict::ok:
        writeGeometry(out, detail.geometry);
        break;
    case Verdict::notes:
        writeJoined(out, detail.notes, true, asWords);
        break;
    case Verdict::damaged:
        if (detail.problemCount != 0) {
            writeCount(out, detail.problemCount, "problem");
            print<"; first at %u: %s">(out, detail.firstProblemAt, std::string_view(detail.firstProblem));
        }
        writeJoined(out, detail.damage, detail.problemCount == 0, asWords);
        break;
    case Verdict::unreadable:
        print<"%s">(out, std::string_view(detail.reason));
        break;
    }
}

void writeVerdictLine(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    writeVerdictLineStart(out, path, verdict);
    writeVerdictLineEnd(out, verdict);
}

// Ends without a line break: the line stays open for additions such as writeChangeWords until
// writeVerdictLineEnd closes it.
void writeVerdictLineStart(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"%s ">(out, wordOf(verdict.verdict));
    writePrintablePath(out, path);
    print<" (">(out);
    writeVerdictDetail(out, verdict);
    print<")">(out);
}

void writeVerdictLineEnd(Output& out, const ImageVerdict& verdict)
{
    if (verdict.profile)
        writeProfileWords(out, *verdict.profile->profile, *verdict.profile);
    if (verdict.digests)
        print<" content_digest=%s sha256=%s">(out, std::string_view(sha256Hex(verdict.digests->content)),
                                              std::string_view(sha256Hex(verdict.digests->file)));
    print<"\n">(out);
}

// Writes nothing for an unchanged image whose earlier verdict is not given. An unchanged one with
// an earlier verdict reads " [was OK]", and a changed one puts the words of its change first, then
// "; was OK". The leading blank lets it follow the closing bracket of the detail directly.
void writeChangeWords(Output& out, const ImageChange& change)
{
    const bool changed = change.kind != ChangeKind::unchanged;
    if (!changed && !change.verdictBefore)
        return;
    print<" [">(out);
    if (changed)
        print<"%s">(out, changeWords(change.kind));
    if (change.kind == ChangeKind::moved)
        print<" %s">(out, std::string_view(printablePath(change.movedFrom)));
    if (change.verdictBefore)
        print<"%swas %s">(out, changed ? "; " : "", wordOf(*change.verdictBefore));
    print<"]">(out);
}

// Begins with a comma and closes nothing, so it belongs inside an object that already has a field:
// after writeVerdictJsonStart and before writeVerdictJsonEnd.
void writeChangeJson(Output& out, const ImageChange& change)
{
    print<",\"change\":\"%s\"">(out, jsonNameOf(change.kind));
    if (change.kind == ChangeKind::moved) {
        print<",\"moved_from\":">(out);
        // When writeJsonPath returns false, the path's bytes follow in hex as a second field, so
        // that a name which JSON text cannot carry exactly is not lost.
        if (!writeJsonPath(out, change.movedFrom)) {
            print<",\"moved_from_hex\":">(out);
            writeJsonHex(out,
                         {reinterpret_cast<const std::uint8_t*>(change.movedFrom.data()), change.movedFrom.size()});
        }
    }
    if (change.verdictBefore)
        print<",\"verdict_before\":\"%s\"">(out, jsonNameOf(*change.verdictBefore));
}

void writeGoneLine(Output& out, std::string_view path)
{
    print<"GONE %s\n">(out, std::string_view(printablePath(path)));
}

// A gone image gets a complete object of its own, line end included, and not fields to add to a
// verdict object.
void writeGoneJson(Output& out, std::string_view path, Verdict verdictBefore)
{
    print<"{\"type\":\"gone\",">(out);
    writeJsonPathFields(out, path);
    print<",\"verdict_before\":\"%s\"}\n">(out, jsonNameOf(verdictBefore));
}

void writeUnseenJson(Output& out, const UnseenImage& image)
{
    print<"{\"type\":\"unseen\",">(out);
    writeJsonPathFields(out, image.path);
    print<",\"verdict_before\":\"%s\"">(out, jsonNameOf(image.verdictBefore));
    // Without digests all three fields stay out together. The version written is the one kept with
    // the image, not contentDigestVersion as for a fresh verdict, because these digests come from
    // an earlier check.
    if (image.digests != nullptr)
        print<",\"content_digest\":\"%s\",\"sha256\":\"%s\",\"digest_version\":%u">(
            out, std::string_view(sha256Hex(image.digests->content)), std::string_view(sha256Hex(image.digests->file)),
            image.digestVersion);
    if (!image.lastSeen.empty()) {
        print<",\"last_seen\":">(out);
        writeJsonBytes(out, image.lastSeen);
    }
    print<"}\n">(out);
}

void writeVerdictJson(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    writeVerdictJsonStart(out, path, verdict);
    writeVerdictJsonEnd(out, verdict);
}

// Leaves the object open after the verdict, without a comma. Whatever follows has to bring its
// own, and writeVerdictJsonEnd has to come last.
void writeVerdictJsonStart(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"{\"type\":\"verdict\",">(out);
    writeJsonPathFields(out, path);
    print<",\"verdict\":\"%s\"">(out, jsonNameOf(verdict.verdict));
}

void writeVerdictJsonEnd(Output& out, const ImageVerdict& verdict)
{
    if (verdict.profile)
        writeProfileJson(out, *verdict.profile->profile, *verdict.profile);
    if (verdict.profileFacts)
        writeProfileFactsJson(out, *verdict.profileFacts);
    // An unknown size is written as null, so the key is there for every image, while absent
    // digests and profiles leave their keys out.
    if (verdict.size)
        print<",\"size\":%u">(out, *verdict.size);
    else
        print<",\"size\":null">(out);
    if (verdict.digests)
        print<",\"content_digest\":\"%s\",\"sha256\":\"%s\",\"digest_version\":%u">(
            out, std::string_view(sha256Hex(verdict.digests->content)),
            std::string_view(sha256Hex(verdict.digests->file)), contentDigestVersion);
    // Only an unreadable image has a reason, but the geometry, counts and lists below are written
    // for it as well, so readers find those keys whatever the verdict.
    if (verdict.verdict == Verdict::unreadable) {
        print<",\"reason\":">(out);
        writeJsonBytes(out, unreadableWords(verdict.unreadable));
        if (verdict.unreadable.folder)
            print<",\"folder\":true">(out);
    }
    print<",\"geometry\":{\"cylinders\":%u,\"heads\":%u,\"tracks\":%u,\"blocks\":%u}">(
        out, verdict.geometry.cylinders, verdict.geometry.heads, verdict.geometry.tracks, verdict.geometry.blocks);
    // The cylinders and heads here are those of the grid's window, which starts at "cylinder" and
    // "head", and need not match the geometry above. A window of 80 cylinders and 2 heads has 160
    // symbols.
    if (verdict.trackGrid) {
        const TrackGrid& grid = *verdict.trackGrid;
        print<",\"track_states\":{\"cylinder\":%u,\"head\":%u,\"cylinders\":%u,\"heads\":%u,\"states\":">(
            out, grid.firstCylinder, grid.firstHead, grid.cylinders, grid.heads);
        writeJsonBytes(out, gridSymbols(grid));
        print<"}">(out);
    }
    // "problems" counts all that were found, so it can be larger than the length of the problems
    // array below.
    print<",\"counts\":{\"records\":%u,\"data_blocks\":%u,\"problems\":%u,\"alarms\":%u}">(
        out, verdict.records, verdict.dataBlocks, verdict.problemCount, verdict.alarms);
    writeFindingsJson(out, "damage", "rule", verdict.damage);
    writeFindingsJson(out, "notes", "note", verdict.notes);
    print<",\"problems\":[">(out);
    // One string serves all problems in turn. The words of one are written out before the next
    // call to problemWords can overwrite them.
    std::string scratch;
    for (std::size_t index = 0; index < verdict.problems.size(); ++index) {
        const Problem& problem = verdict.problems[index];
        print<"%s{">(out, index == 0 ? "" : ",");
        writeJsonProblemFields(out, problem, problemWords(problem, scratch));
        print<"}">(out);
    }
    print<"]}\n">(out);
}

void writeClosingLine(Output& out, const CheckTally& tally, const CheckEnding& ending)
{
    // Before the check began there is nothing to tally, so the line ends here, without counts or
    // changes.
    if (!ending.began) {
        print<"Interrupted before the check began\n">(out);
        return;
    }
    // The ending follows the number that stands next to the noun: "Interrupted after 1 of 5
    // images" goes by the 5, "1 image checked" by the 1.
    const char* plural = pluralEnding(ending.interrupted ? ending.total : tally.images());
    if (ending.interrupted)
        print<"Interrupted after %u of %u image%s: ">(out, tally.images(), ending.total, plural);
    else
        print<"%u image%s checked: ">(out, tally.images(), plural);
    writeTally(out, tally, ending.strict);
    if (ending.leftOutOfManifest)
        print<"; %u left out of the manifest">(out, *ending.leftOutOfManifest);
    if (ending.changes)
        writeChangeTally(out, *ending.changes);
    if (ending.profile)
        writeProfileTallyWords(out, *ending.profile->profile, ending.profile->tally);
    print<"\n">(out);
}

void writeCheckSummaryJson(Output& out, const CheckTally& tally, const CheckEnding& ending)
{
    print<"{\"type\":\"check_summary\",\"images\":%u">(out, tally.images());
    // The verdicts' JSON names are the keys here and the values in the verdict objects, so
    // renaming one changes both.
    for (const Verdict verdict : everyVerdict)
        print<",\"%s\":%u">(out, jsonNameOf(verdict), tally.of(verdict));
    // A check interrupted before it began gives no images_total, which tells it from one stopped
    // on the way. Unlike the closing line, the summary still carries its counts in that case.
    if (ending.interrupted && !ending.began)
        print<",\"interrupted\":true">(out);
    else if (ending.interrupted)
        print<",\"interrupted\":true,\"images_total\":%u">(out, ending.total);
    if (ending.leftOutOfManifest)
        print<",\"left_out_of_manifest\":%u">(out, *ending.leftOutOfManifest);
    if (ending.changes)
        writeChangeTallyJson(out, *ending.changes);
    if (ending.profile)
        writeProfileTallyJson(out, *ending.profile->profile, ending.profile->tally);
    print<",\"strict\":%s,\"status\":%d">(out, ending.strict ? "true" : "false", ending.status);
    // Last, so that a comparison of two reports can leave them out.
    print<",\"version\":\"%s\",\"started\":">(out, toolVersion());
    writeJsonBytes(out, utcTimeOf(ending.started));
    const CheckOptions& options = ending.options;
    print<",\"duration_ms\":%u,\"options\":{\"digest\":%s,\"quiet\":%s,\"files_from\":%s,\"jobs\":%u,\"against\":%s}}"
          "\n">(out, ending.milliseconds, options.digest ? "true" : "false", options.quiet ? "true" : "false",
                options.filesFrom ? "true" : "false", options.jobs, options.against ? "true" : "false");
}

std::string utcTimeOf(std::chrono::system_clock::time_point moment)
{
    using namespace std::chrono;
    // Rounds down, also for moments before 1970, where a cast would round towards zero and give
    // the following second. Taking the day by floor as well keeps the time of day from being
    // negative.
    const auto seconds = floor<std::chrono::seconds>(moment);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    return writtenText(
        [&](Output& out) {
            print<"%04d-%02u-%02uT%02u:%02u:%02uZ">(
                out, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<unsigned>(time.hours().count()),
                static_cast<unsigned>(time.minutes().count()), static_cast<unsigned>(time.seconds().count()));
        },
        64);
}

namespace {

// "0:41", "1:02:03"
void writeDuration(Output& out, std::uint64_t seconds)
{
    // For 3723 seconds the hours are 1, the minutes 62 % 60 = 2 and the seconds 3. Hours are not
    // folded into days: 100 hours read "100:00:00".
    if (seconds >= 3600)
        print<"%u:%02u:%02u">(out, seconds / 3600, static_cast<unsigned>(seconds / 60 % 60),
                              static_cast<unsigned>(seconds % 60));
    else
        print<"%u:%02u">(out, seconds / 60, static_cast<unsigned>(seconds % 60));
}

// Each character of `shown` (a text printablePath made): where it begins, and its columns.
struct ShownCharacter {
    // A byte offset into the text, not a count of characters, so that it can be given to substr.
    std::size_t start;
    // 0 for a combining mark, which is drawn on the character before it.
    std::size_t columns;
};

std::vector<ShownCharacter> shownCharacters(std::string_view shown)
{
    std::vector<ShownCharacter> characters;
    for (std::size_t at = 0; at < shown.size();) {
        const Utf8Sequence sequence = decodeUtf8(shown, at);
        characters.push_back({at, sequence.length != 0 ? columnsOfCharacter(sequence.codePoint) : 1});
        // A sequence of length 0 could not be decoded: its byte counts as one column and is
        // stepped over alone. Without the minimum of 1 the loop would stay on it for ever.
        at += std::max<std::size_t>(1, sequence.length);
    }
    return characters;
}

// `shown` in at most `columns` columns: whole, or its start and its end
// around "...", which keeps the folder it lies in and its name. A combining
// mark stays with the character it marks.
std::string shortenedInItsMiddle(std::string_view shown, std::size_t columns)
{
    if (columnsOf(shown) <= columns)
        return std::string(shown);
    const std::vector<ShownCharacter> characters = shownCharacters(shown);
    // Three columns go to the dots. Of 20 columns 17 are kept, 8 for the start and 9 for the end,
    // which holds the file's name and so gets the odd one.
    const std::size_t kept = columns > 3 ? columns - 3 : 0;
    std::size_t headColumns = kept / 2;
    std::size_t head = 0;
    // Characters are taken whole: one of two columns stays out when a single column is left, and
    // the result is then narrower than asked for. Marks of no columns still fit when the room is
    // used up, so they stay with the last character taken.
    while (head < characters.size() && characters[head].columns <= headColumns)
        headColumns -= characters[head++].columns;
    std::size_t tailColumns = kept - kept / 2;
    std::size_t tail = characters.size();
    // Stopping at `head` keeps the two parts from overlapping and showing a character twice.
    while (tail > head && characters[tail - 1].columns <= tailColumns)
        tailColumns -= characters[--tail].columns;
    // Going backwards, a mark always fits even where the character it belongs to does not. Such
    // marks are dropped, or they would be drawn on the last dot.
    while (tail < characters.size() && characters[tail].columns == 0)
        ++tail;
    // An index equal to the number of characters means the end of the text, for which the list has
    // no entry.
    const std::size_t headEnd = head < characters.size() ? characters[head].start : shown.size();
    const std::size_t tailStart = tail < characters.size() ? characters[tail].start : shown.size();
    return std::string(shown.substr(0, headEnd)) + "..." + std::string(shown.substr(tailStart));
}

// The ASCII `status` in at most `columns`: whole, or cut after its last ", "
// or ": " that leaves room for "...", so that no count shows cut short.
std::string cutAfterAPart(const std::string& status, std::size_t columns)
{
    if (status.size() <= columns)
        return status;
    // Here not even the three dots fit. Returning early also keeps `columns - 3` below from
    // wrapping round.
    if (columns < 3)
        return std::string(columns, '.');
    const std::string_view kept = std::string_view(status).substr(0, columns - 3);
    std::size_t cut = 0;
    // In 20 columns "12/40 images, 30% done" keeps 17 characters, up to "30%", and is cut after
    // the last ", " to "12/40 images, ...". A time such as "5:00" is not split, as no blank
    // follows its colon. With no separator in reach only the dots remain.
    for (const std::string_view separator : {", ", ": "})
        if (const std::size_t at = kept.rfind(separator); at != std::string_view::npos)
            cut = std::max(cut, at + separator.size());
    return std::string(kept.substr(0, cut)) + "...";
}

}  // namespace

// Returns the number of columns written, which is not the number of bytes when the path has
// characters beyond ASCII.
std::size_t writeProgress(Output& out, const ProgressFacts& facts)
{
    std::string line;
    Output text = memoryOutput(line, 256);
    // Goes by bytes when their total is known, else by images, and is 0 when neither total is,
    // which also avoids a division by zero. It rounds down, so 999 of 1000 images show as 99 and
    // not as finished.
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
    print<": ">(text);
    writeTally(text, facts.tally, false);
    // The text has to be in `line` before its size is used below to share out the columns.
    flushOutput(text);
    // The line never reaches the last column, where a terminal would wrap it.
    const std::size_t room = facts.width > 1 ? facts.width - 1 : 0;
    const std::string reading = printablePath(facts.reading);
    const std::size_t readingColumns = columnsOf(reading);
    // The path names the image the check may be waiting for, so it always shows: in what the counts
    // leave, and in at least two fifths of the line, for which the counts give way.
    const std::size_t left = room > line.size() + 2 ? room - line.size() - 2 : 0;
    // With a width of 81, room is 80. Counts of 60 columns leave 18, but two fifths are 32, so a
    // path of 50 columns gets 32 and the counts are cut to 46. A path of 10 columns takes just 10,
    // and the counts stay whole.
    const std::size_t pathColumns = std::min(readingColumns, std::max(left, room * 2 / 5));
    constexpr std::size_t fewestColumns = 8;  // of a path shortened to "ab...xyz"
    // A path is not shortened below 8 columns. In a room of 15 two fifths are 6: a longer path is
    // left out and the counts fill the line, while one of 5 columns is still shown whole.
    if (reading.empty() || pathColumns < std::min(readingColumns, fewestColumns)) {
        writeText(out, std::string_view(line).substr(0, room));  // ASCII: bytes are columns
        return std::min(line.size(), room);
    }
    const std::string status = cutAfterAPart(line, room - 2 - pathColumns);
    const std::string path = shortenedInItsMiddle(reading, pathColumns);
    print<"%s; %s">(out, std::string_view(status), std::string_view(path));
    // Measured on the finished parts, since both can come out shorter than the columns they were
    // given.
    return status.size() + 2 + columnsOf(path);
}

}  // namespace disklens
