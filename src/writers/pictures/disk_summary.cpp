/*
 * Turns the facts of the disk model into short plain-text phrases: the headline, the verdict, a
 * track's density and the note on what the pictures leave out. Nothing here changes the model or
 * escapes its text, so a caller writing XML escapes the result itself. The note builds on two
 * others: undrawnTracks counts what lies outside the window, and windowWords names the window once
 * a count is not zero. The phrases end without a full stop, because the SVG map joins them into
 * longer sentences.
 */
#include "writers/pictures/disk_summary.h"

#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "writers/pictures/track_runs.h"

#include <algorithm>

namespace disklens {
namespace {

// "first-last"
std::string span(std::uint64_t first, std::uint64_t last)
{
    return std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::string headline(const DiskFacts& disk)
{
    const InfoRecord& info = disk.info;
    const bool infoRange = disk.declared.has_value();
    std::string text;
    if (infoRange) {
        // Widened to 64 bits before the subtraction: a range of 0 to 4294967295 would otherwise
        // count 0 cylinders. Cylinders 0-83 give 83 - 0 + 1 = 84.
        text = counted(std::uint64_t{info.MaxCyl} - info.MinCyl + 1, "cylinder", "cylinders") + " " + "(" +
               span(info.MinCyl, info.MaxCyl) + "), " +
               counted(std::uint64_t{info.MaxHead} - info.MinHead + 1, "head", "heads") + " (" +
               span(info.MinHead, info.MaxHead) + ")";
    } else if (disk.recordedTracks != 0) {
        // Without a range from INFO, the tracks tell it.
        std::uint32_t lowCylinder = UINT32_MAX, highCylinder = 0, lowHead = UINT32_MAX, highHead = 0;
        // The lows start at the maximum and the highs at 0, so the first track replaces them
        // whatever its numbers.
        for (const TrackFacts& track : disk.tracks) {
            lowCylinder = std::min(lowCylinder, track.id.cylinder);
            highCylinder = std::max(highCylinder, track.id.cylinder);
            lowHead = std::min(lowHead, track.id.head);
            highHead = std::max(highHead, track.id.head);
        }
        text = "cylinders " + span(lowCylinder, highCylinder) + ", heads " + span(lowHead, highHead);
    } else {
        text = "no cylinders";
    }
    text += ", " + counted(disk.recordedTracks, "track", "tracks") + ", " + counted(disk.blocks, "block", "blocks");
    if (!disk.infoRead)
        text += ", no INFO record read";
    else if (!disk.encoderKnown)
        text += ", encoder unknown (" + std::to_string(info.Encoder) + ")";
    else
        text +=
            ", encoder " + std::string(encoderLabelOf(info.Encoder)) + " (rev " + std::to_string(info.EncoderRev) + ")";
    // A record can be read and still declare no range; its raw bounds are shown then, so the
    // reader sees why the cylinders above came from the tracks or are absent.
    if (disk.infoRead && !infoRange)
        text += ", INFO range Cyl=" + span(info.MinCyl, info.MaxCyl) + " Head=" + span(info.MinHead, info.MaxHead) +
                " is empty";
    return text;
}

std::string diskVerdict(const DiskFacts& disk, FirstProblemTrack firstProblemTrack)
{
    const ImageVerdict& verdict = disk.verdict;
    if (!disk.damaged())
        return "No damage found";
    // Returns before any counting: an unreadable file gets its reason alone.
    if (verdict.verdict == Verdict::unreadable)
        return std::string(wordOf(Verdict::unreadable)) + ": " + unreadableWords(verdict.unreadable);
    std::string text = std::string(wordOf(Verdict::damaged)) + ":";
    // The colon ending the prefix marks that nothing has been added yet: the first part follows a
    // space, later ones a comma, as in "2 problems, 1 damaged track". A part that itself ended in
    // a colon would break this.
    const auto add = [&](const std::string& part) {
        text += text.back() == ':' ? " " : ", ";
        text += part;
    };
    if (disk.problems != 0)
        add(counted(disk.problems, "problem", "problems"));
    if (disk.damagedTracks != 0)
        add(counted(disk.damagedTracks, "damaged track", "damaged tracks"));
    const std::string stopped = stoppedEarlyWords(disk.end, disk.stoppingProblem);
    if (!stopped.empty())
        add("reading stopped early: " + stopped);
    // The finding that repeats the reason for stopping is already in the text, so equal words are
    // skipped.
    for (const Finding& finding : verdict.damage)
        if (const std::string words = findingWords(finding); words != stopped)
            add(words);
    const std::string first = disk.firstProblem ? locatedWords(*disk.firstProblem) : std::string();
    // Left out too when it is what stopped the reading, even if its track was asked for.
    if (!first.empty() && first != stopped) {
        if (firstProblemTrack == FirstProblemTrack::named && disk.firstProblem->track)
            add("first problem on track " + trackName(*disk.firstProblem->track) + " at " +
                std::to_string(disk.firstProblem->position) + ": " + first);
        else
            add("first problem: " + first);
    }
    return text;
}

std::string densityWords(const TrackFacts& track)
{
    const DensityType density = densityTypeOf(track.fields.DensType);
    return density.known ? std::string(density.label) : "Unknown (" + std::to_string(track.fields.DensType) + ")";
}

UndrawnTracks undrawnTracks(const DiskFacts& disk)
{
    // Counted modulo 2^64: a run of all 2^64 tracks adds nothing, and once the
    // missing tracks the model holds inside the window are taken off, the
    // count is right.
    std::uint64_t missing = 0;
    for (const TrackRow& row : trackRows(disk))
        if (row.track == nullptr)
            missing += row.beyondFirst + 1;
    // Unsigned wrap-around gives the right result: a run of 2^64 tracks leaves 0 above, and taking
    // off 3 held ones yields 2^64 - 3.
    for (const TrackFacts& track : disk.tracks)
        if (track.state == TrackState::missing)
            --missing;
    return {disk.undrawnTracks, missing};
}

std::string windowWords(const DiskFacts& disk)
{
    const DrawnWindow& window = disk.window;
    // The sum is taken in 64 bits so that a window near the top of the 32-bit range does not wrap.
    // Both counts must be at least 1; first 0 and count 128 give "0-127".
    return "cylinders " + span(window.firstCylinder, std::uint64_t{window.firstCylinder} + window.cylinders - 1) +
           " and heads " + span(window.firstHead, std::uint64_t{window.firstHead} + window.heads - 1);
}

std::string undrawnNote(const DiskFacts& disk)
{
    const UndrawnTracks undrawn = undrawnTracks(disk);
    if (!undrawn.any())
        return {};
    std::string tracks;
    if (undrawn.recorded != 0)
        tracks = counted(undrawn.recorded, "track", "tracks");
    if (undrawn.missing != 0)
        tracks += (tracks.empty() ? "" : " and ") + counted(undrawn.missing, "missing track", "missing tracks");
    // The missing ones are counted modulo 2^64: their sum with the recorded ones could wrap.
    const std::uint64_t subjects =
        undrawn.recorded != 0 && undrawn.missing != 0 ? 2 : undrawn.recorded + undrawn.missing;
    // One track alone "lies"; one recorded and one missing make two subjects, which "lie".
    return tracks + " " + forCount(subjects, "lies", "lie") + " outside the " + windowWords(disk) +
           " that the pictures show";
}

}  // namespace disklens
