/*
 * Turns the result of judging an image against a profile into text, as words for a report line and
 * as JSON fields. The shared middle is ruleWords, which picks the expected and found wording of
 * one broken rule; writeProfileWords and writeProfileJson both call it, so they draw on the same
 * phrases. Small helpers before it word ranges, counts, codes and lists. The JSON writers begin
 * with a comma, so the caller must already have opened an object and given it a field. Nothing is
 * kept between calls.
 */
#include "writers/check/profile_report.h"

#include "common/format.h"
#include "common/json_text.h"
#include "common/printable.h"
#include "common/profile_words.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"

#include <algorithm>
#include <span>
#include <string>

namespace disklens {
namespace {

// Gives "0-79" for 0 and 79, but plain "5" when both ends are 5.
std::string rangeWords(std::uint64_t first, std::uint64_t last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

std::string expectedRange(const RangeRule& rule)
{
    // An exact first and last settle the wording, so min and max are not looked at here: 0 and 79
    // give "0-79".
    if (rule.first && rule.last)
        return rangeWords(*rule.first, *rule.last);
    std::string words;
    if (rule.first)
        words = "from " + std::to_string(*rule.first);
    if (rule.last)
        words += (words.empty() ? "" : " ") + std::string("to ") + std::to_string(*rule.last);
    // A lone first or last may already stand in words: first 0 with min 78 and max 82 reads "from
    // 0, within 78-82".
    if (rule.min && rule.max)
        return words + (words.empty() ? "" : ", ") + "within " + rangeWords(*rule.min, *rule.max);
    if (rule.min)
        words += (words.empty() ? "" : ", ") + std::string("from ") + std::to_string(*rule.min) + " on";
    if (rule.max)
        words += (words.empty() ? "" : ", ") + std::string("up to ") + std::to_string(*rule.max);
    return words;
}

// The rule must have min or max set, as max is read without a test when min is missing. With min 2
// and no max the result is "at least 2" followed by the unit, which brings its own leading space.
std::string expectedCount(const CountRule& rule, const char* unit)
{
    if (rule.min && rule.max)
        return rangeWords(*rule.min, *rule.max) + unit;
    return rule.min ? "at least " + std::to_string(*rule.min) + unit : "at most " + std::to_string(*rule.max) + unit;
}

std::string encoderLabel(std::uint32_t code)
{
    const char* label = encoderLabelOf(code);
    // A code with no label is still shown by its number, as in "type 9", so the reader can tell
    // which one was found.
    return label != nullptr ? label : "type " + std::to_string(code);
}

std::string platformLabel(std::uint32_t code)
{
    const PlatformLabel label = platformLabelOf(code);
    // The label is made a std::string first so that == compares its characters; two plain char
    // pointers would compare addresses.
    return std::string(label.label) == "Unknown" ? "type " + std::to_string(code) : label.label;
}

std::string densityLabel(std::uint32_t code)
{
    const DensityType density = densityTypeOf(code);
    return density.known ? density.label : "type " + std::to_string(code);
}

// "A", "A or B", "A, B or C"
template <typename Value>
std::string alternatives(const std::vector<Value>& values, std::string (*name)(Value), const char* joiner = " or ")
{
    std::string words;
    // The joiner goes only before the last of several values and commas between the rest, so one
    // value stands bare. An empty list becomes "none".
    for (std::size_t index = 0; index < values.size(); ++index)
        words += (index == 0 ? "" : index + 1 == values.size() ? joiner : ", ") + name(values[index]);
    return words.empty() ? "none" : words;
}

std::string verdictWord(Verdict verdict)
{
    return wordOf(verdict);
}

std::string stateWord(ProfileTrackState state)
{
    return nameOf(state);
}

std::string recordWord(RecordName record)
{
    // Takes exactly four characters by length, so the name needs no closing zero byte.
    return std::string(record.data(), 4);
}

std::string expectedDensities(const DensityRule& rule)
{
    // A flag chooses the form, not whether a list is empty: allowed densities read "A or B",
    // forbidden ones "not A or B".
    if (rule.allowedGiven)
        return alternatives(rule.allowed, densityLabel);
    return "not " + alternatives(rule.forbidden, densityLabel);
}

std::string expectedStates(const std::vector<ProfileTrackState>& states)
{
    // "intact" leads whatever the list holds, and an empty list is tested for here because
    // alternatives would add "none" to it.
    return "intact" + (states.empty() ? std::string() : ", " + alternatives(states, stateWord));
}

std::string foundRange(const BrokenRule& broken)
{
    // When first is set, last must be set too, since it is read without a test. No first means no
    // range was found.
    return broken.first ? rangeWords(*broken.first, *broken.last) : "none";
}

}  // namespace

// The broken rule must come from judging this same profile: each case reads the profile's optional
// setting for that rule without testing that it is there. Which field of broken holds the finding
// also depends on the rule: first and last, value, state, record or verdict.
RuleWords ruleWords(const Profile& profile, const BrokenRule& broken)
{
    switch (broken.rule) {
    case ProfileRule::cylinders:
        return {expectedRange(*profile.cylinders), foundRange(broken)};
    case ProfileRule::heads:
        return {expectedRange(*profile.heads), foundRange(broken)};
    case ProfileRule::tracks:
        return {expectedCount(*profile.tracks, ""), std::to_string(broken.value)};
    case ProfileRule::fileSize:
        return {expectedCount(*profile.fileSize, " bytes"), std::to_string(broken.value) + " bytes"};
    case ProfileRule::encoders:
        return {alternatives(*profile.encoders, encoderLabel), encoderLabel(static_cast<std::uint32_t>(broken.value))};
    case ProfileRule::platforms:
        return {alternatives(*profile.platforms, platformLabel),
                platformLabel(static_cast<std::uint32_t>(broken.value))};
    case ProfileRule::densities:
        return {expectedDensities(*profile.densities), densityLabel(static_cast<std::uint32_t>(broken.value))};
    case ProfileRule::trackStates:
        return {expectedStates(*profile.trackStates), nameOf(broken.state)};
    case ProfileRule::fuzzyElements:
    case ProfileRule::unknownRecords:
    case ProfileRule::zeroPadding:
        return {"none", "some"};
    case ProfileRule::requiredRecords:
        // Expected lists every required record, joined by "and" because all are needed, while
        // found names just the one this broken rule is about.
        return {alternatives(profile.requiredRecords, recordWord, " and "), "no " + recordWord(broken.record)};
    case ProfileRule::verdicts:
        return {alternatives(*profile.verdicts, verdictWord), wordOf(broken.verdict)};
    }
    return {};
}

namespace {

// The count is passed apart from the list because the words name at most tracksNamed tracks. If 12
// tracks are counted and 3 are named, the text ends in " and 9 more".
void writeTracksWords(Output& out, std::span<const TrackId> tracks, std::uint64_t trackCount)
{
    print<" on %s">(out, forCount(trackCount, "track", "tracks"));
    const std::size_t named = std::min<std::size_t>(tracks.size(), tracksNamed);
    for (std::size_t index = 0; index < named; ++index) {
        writeText(out, index == 0 ? " " : ", ");
        writeTrackName(out, tracks[index]);
    }
    if (trackCount > named)
        print<" and %u more">(out, trackCount - named);
}

}  // namespace

// For densities and track states the finding and its tracks are written without the expected
// value; rules worded "none" and "some" need only their name. The rules left to the default case
// get both found and expected.
void writeBrokenRuleWords(Output& out, ProfileRule rule, const RuleWords& words, std::span<const TrackId> tracks,
                          std::uint64_t trackCount)
{
    switch (rule) {
    case ProfileRule::densities:
    case ProfileRule::trackStates:
        print<"%s %s">(out, wordOf(rule), std::string_view(words.found));
        writeTracksWords(out, tracks, trackCount);
        return;
    case ProfileRule::fuzzyElements:
        writeText(out, wordOf(rule));
        writeTracksWords(out, tracks, trackCount);
        return;
    case ProfileRule::unknownRecords:
    case ProfileRule::zeroPadding:
        writeText(out, wordOf(rule));
        return;
    case ProfileRule::requiredRecords:
        // The found words already start with "no", so they make the phrase without the rule's
        // name.
        print<"%s record">(out, std::string_view(words.found));
        return;
    default:
        print<"%s %s, expected %s">(out, wordOf(rule), std::string_view(words.found), std::string_view(words.expected));
    }
}

void writeProfileWords(Output& out, const Profile& profile, const ProfileResult& result)
{
    // Tested before the broken list, since an image that was not judged could otherwise have an
    // empty list and look like one that passed.
    if (!result.judged) {
        writeText(out, " [profile: not judged]");
        return;
    }
    // A judged image with no broken rule adds nothing to its line.
    if (result.broken.empty())
        return;
    print<" [profile: %u %s broken: ">(out, result.broken.size(), forCount(result.broken.size(), "rule", "rules"));
    for (std::size_t index = 0; index < result.broken.size(); ++index) {
        if (index != 0)
            writeText(out, "; ");
        const BrokenRule& broken = result.broken[index];
        writeBrokenRuleWords(out, broken.rule, ruleWords(profile, broken), broken.tracks, broken.trackCount);
    }
    writeText(out, "]");
}

// Unlike the words, this gives the expected text for every broken rule and lists all the tracks
// held in broken.tracks, with no cut at tracksNamed. The full count stands beside them in
// track_count.
void writeProfileJson(Output& out, const Profile& profile, const ProfileResult& result)
{
    writeText(out, ",\"profile\":{\"name\":");
    writeJsonPath(out, profile.name);
    print<",\"judged\":%s,\"passed\":%s,\"broken\":[">(out, result.judged ? "true" : "false",
                                                       result.passed() ? "true" : "false");
    for (std::size_t index = 0; index < result.broken.size(); ++index) {
        const BrokenRule& broken = result.broken[index];
        const RuleWords words = ruleWords(profile, broken);
        print<"%s{\"rule\":\"%s\",\"expected\":">(out, index == 0 ? "" : ",", jsonNameOf(broken.rule));
        writeJsonPath(out, words.expected);
        writeText(out, ",\"found\":");
        writeJsonPath(out, words.found);
        print<",\"track_count\":%u,\"tracks\":[">(out, broken.trackCount);
        for (std::size_t track = 0; track < broken.tracks.size(); ++track)
            print<"%s{\"cyl\":%u,\"head\":%u}">(out, track == 0 ? "" : ",", broken.tracks[track].cylinder,
                                                broken.tracks[track].head);
        writeText(out, "]}");
    }
    writeText(out, "]}");
}

namespace {

// Compares only what was read, not the track's place, which the caller checks separately.
bool sameRun(const ProfiledTrack& last, const ProfiledTrack& track)
{
    return last.density == track.density && last.shade == track.shade && last.fuzzy == track.fuzzy;
}

// Each run of tracks that follow one another and read alike: [cylinder, head, tracks, density, shade, fuzzy].
void writeTrackRuns(Output& out, const ProfileFacts& facts)
{
    // The head range tells nextTrack where a cylinder's heads begin and end; without a known range
    // both are 0.
    const std::uint64_t firstHead = facts.range ? (*facts.range)[2] : 0;
    const std::uint64_t lastHead = facts.range ? (*facts.range)[3] : 0;
    writeText(out, ",\"track_runs\":[");
    std::size_t start = 0;
    // Goes one step past the last track so that the final run is written too. An empty list never
    // enters the loop and leaves "[]".
    for (std::size_t index = 1; index <= facts.trackList.size(); ++index) {
        const std::vector<ProfiledTrack>& tracks = facts.trackList;
        // A run goes on only while the readings match its first track and each track directly
        // follows the one before, so a gap in the track ids ends it even between tracks that read
        // alike. For tracks 0 to 3 alike and 4 different, index 4 writes a run of 4 and starts the
        // next there.
        if (index < tracks.size() && sameRun(tracks[start], tracks[index]) &&
            tracks[index].id == nextTrack(tracks[index - 1].id, firstHead, lastHead))
            continue;
        const ProfiledTrack& first = tracks[start];
        print<"%s[%u,%u,%u,%u,\"%c\",%u]">(out, start == 0 ? "" : ",", first.id.cylinder, first.id.head, index - start,
                                           first.density, shadeRowOf(first.shade).symbol, first.fuzzy ? 1u : 0u);
        start = index;
    }
    writeText(out, "]");
}

}  // namespace

// The range and the encoder are written as null when they are not known, so that a reader does not
// take a stand-by 0 for a real value.
void writeProfileFactsJson(Output& out, const ProfileFacts& facts)
{
    writeText(out, ",\"profile_facts\":{\"range\":");
    if (facts.range)
        print<"[%u,%u,%u,%u]">(out, (*facts.range)[0], (*facts.range)[1], (*facts.range)[2], (*facts.range)[3]);
    else
        writeText(out, "null");
    print<",\"declared\":%s,\"tracks\":%u,\"encoder\":">(out, facts.rangeDeclared ? "true" : "false", facts.tracks);
    if (facts.infoRead)
        print<"%u">(out, facts.encoder);
    else
        writeText(out, "null");
    print<",\"platforms\":[%u,%u,%u,%u],\"ctei\":%u,\"ctex\":%u,\"unknown_records\":%s,\"zero_padding\":%s">(
        out, facts.platforms[0], facts.platforms[1], facts.platforms[2], facts.platforms[3], facts.extensionInfoRecords,
        facts.extensionTrackRecords, facts.unknownRecords ? "true" : "false", facts.zeroPadding ? "true" : "false");
    writeTrackRuns(out, facts);
    writeText(out, "}");
}

// Begins with "; " to carry on a line that already has text, and makes the profile's name
// printable first.
void writeProfileTallyWords(Output& out, const Profile& profile, const ProfileTally& tally)
{
    print<"; profile %s: %u passed, %u broken, %u not judged">(out, std::string_view(printablePath(profile.name)),
                                                               tally.passed, tally.broken, tally.notJudged);
}

// Closes its own object but not the one around it, which stays the caller's to end.
void writeProfileTallyJson(Output& out, const Profile& profile, const ProfileTally& tally)
{
    writeText(out, ",\"profile\":{\"name\":");
    writeJsonPath(out, profile.name);
    print<",\"version\":%u,\"passed\":%u,\"broken\":%u,\"not_judged\":%u}">(out, profileVersion, tally.passed,
                                                                            tally.broken, tally.notJudged);
}

}  // namespace disklens
