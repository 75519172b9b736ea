/*
 * Turns the JSON lines of saved check reports into images, summaries, gone and unseen images, and
 * keeps them compactly. readCheckReport cuts a stream into lines, ReportLines counts them and
 * limits their text, and takeCheckLine parses each and picks a reader by its type, which hands the
 * finished object to the sink. Along this path an empty string means success, and any other text
 * is the reason of a refusal, which ends the reading. CheckCollection takes such objects, packs
 * their texts into one store and holds repeated grids and rules once. joinSeen then compares the
 * paths of a filled collection.
 */
#include "readers/check_reports.h"

#include "common/format.h"
#include "common/profile_words.h"
#include "common/sha256.h"
#include "common/utf8.h"
#include "common/verdict_words.h"
#include "model/disk_model.h"
#include "model/profile_judgement.h"
#include "readers/earlier_check.h"
#include "readers/json_reader.h"
#include "readers/profile_facts_reader.h"
#include "writers/check/check.h"
#include "writers/check/profile_report.h"

#include <algorithm>

namespace disklens {
namespace {

// A verdict object with everything it holds is far smaller: 4096 tracks for
// each finding, and a hundred problems.
constexpr std::size_t longestLine = std::size_t{16} << 20;
// The values such an object holds at most (a few dozen findings of 4096
// tracks of five values each) beyond its share of its line's size.
constexpr std::size_t valuesOfAVerdict = std::size_t{1} << 20;

// Gives nothing both for a missing member and for one that is no unsigned integer. Where the
// difference matters the caller asks object.member as well, as changeTallyOf does for gone.
std::optional<std::uint64_t> unsignedMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->unsignedInteger() : std::nullopt;
}

// Treats a member of another kind as a missing one. takeDetails and takeUnseen therefore compare
// the result with object.member, so that a content_digest given as a number is refused rather than
// overlooked.
std::optional<std::string_view> stringMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->string() : std::nullopt;
}

// Tracks given as {"cyl":N,"head":N}; nothing where one is not.
std::optional<std::vector<TrackId>> trackIdsOf(const JsonValue& tracks)
{
    std::vector<TrackId> ids;
    for (const JsonValue& track : tracks.elements()) {
        const std::optional<std::uint64_t> cylinder = unsignedMember(track, "cyl");
        const std::optional<std::uint64_t> head = unsignedMember(track, "head");
        // The bound is tested before the casts below, which would otherwise wrap: cylinder
        // 4294967296 would become 0 and name a different track.
        if (!cylinder || !head || *cylinder > UINT32_MAX || *head > UINT32_MAX)
            return std::nullopt;
        ids.push_back({static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head)});
    }
    return ids;
}

// Tracks as runs of neighbours in cylinder and head order: "00.1-03.1, 10.0".
std::string runsOf(const std::vector<TrackId>& ids, std::uint64_t heads)
{
    // Tells whether one track comes right after another: the next head of the same cylinder, or
    // head 0 of the next cylinder after the last head. With 15 heads, 3.14 is followed by 4.0. A
    // head outside the geometry, or a geometry without heads, joins nothing, so such tracks are
    // listed singly.
    const auto follows = [&](const TrackId& last, const TrackId& next) {
        if (heads == 0 || last.head >= heads || next.head >= heads)
            return false;
        // The sum is made in 64 bits, so that cylinder 4294967295 does not wrap round and count
        // cylinder 0 as its neighbour.
        return last.head + 1 < heads ? next.cylinder == last.cylinder && next.head == last.head + 1
                                     : next.cylinder == last.cylinder + std::uint64_t{1} && next.head == 0;
    };
    std::string runs;
    // Each pass takes the longest run from `first` on and continues behind it. With 2 heads, the
    // tracks 0.1, 1.0, 1.1 and 3.0 give the run of indices 0 to 2 and then index 3 alone:
    // "00.1-01.1, 03.0". The ids are not sorted here, so neighbours join only where they stand
    // side by side.
    for (std::size_t first = 0; first < ids.size();) {
        std::size_t last = first;
        while (last + 1 < ids.size() && follows(ids[last], ids[last + 1]))
            ++last;
        runs += (first == 0 ? "" : ", ") + trackName(ids[first]);
        if (last != first)
            runs += "-" + trackName(ids[last]);
        first = last + 1;
    }
    return runs;
}

// The tracks of a finding as runs; tracks that are not {"cyl":N,"head":N} are refused.
std::optional<std::string> trackRuns(const JsonValue& tracks, std::uint64_t heads)
{
    const std::optional<std::vector<TrackId>> ids = trackIdsOf(tracks);
    return ids ? std::optional<std::string>(runsOf(*ids, heads)) : std::nullopt;
}

// A broken rule as the page shows it: its words as the line said them, its tracks as runs.
ReportBrokenRule brokenRuleOf(ProfileRule rule, RuleWords&& words, const std::vector<TrackId>& tracks,
                              std::uint64_t trackCount, std::uint64_t heads)
{
    ReportBrokenRule broken{rule, {}, {}, {}, trackCount, runsOf(tracks, heads)};
    Output line = memoryOutput(broken.words, 256);
    // The sentence is written while `words` still holds its texts, which are moved out of it at
    // the end.
    writeBrokenRuleWords(line, rule, words, tracks, trackCount);
    flushOutput(line);
    // The list may be shorter than the count: 5000 tracks counted and 4096 listed end in " and 904
    // more".
    if (trackCount > tracks.size())
        broken.tracks += " and " + std::to_string(trackCount - tracks.size()) + " more";
    broken.expected = std::move(words.expected);
    broken.found = std::move(words.found);
    return broken;
}

// Adds each rule to image.profile, which takeProfile must have set before. The first incomplete
// rule ends the reading with its reason; those before it stay in the image, which takeVerdict then
// drops.
std::string takeBrokenRules(const JsonValue& list, ReportImage& image)
{
    for (const JsonValue& rule : list.elements()) {
        const std::optional<std::string_view> name = stringMember(rule, "rule");
        const std::optional<ProfileRule> named = name ? profileRuleNamed(*name) : std::nullopt;
        const std::optional<std::string_view> expected = stringMember(rule, "expected");
        const std::optional<std::string_view> found = stringMember(rule, "found");
        const std::optional<std::uint64_t> count = unsignedMember(rule, "track_count");
        const std::optional<JsonValue> tracks = rule.member("tracks");
        const std::optional<std::vector<TrackId>> ids =
            tracks && tracks->isArray() ? trackIdsOf(*tracks) : std::nullopt;
        // track_count may be larger than the list of tracks, but a smaller one contradicts it.
        if (!named || !expected || !found || !count || !ids || *count < ids->size())
            return "a broken rule of a profile without its rule, expected, found, track_count and tracks";
        image.profile->broken.push_back(
            brokenRuleOf(*named, {std::string(*expected), std::string(*found)}, *ids, *count, image.heads));
    }
    return {};
}

// How the image fared by its check's profile, and the facts the rules read where the sink judges them again.
std::string takeProfile(const JsonValue& object, ReportImage& image, bool facts)
{
    // Judged again by another profile: what the check's profile found is of no use.
    if (facts) {
        // Missing facts are no error here: judgedAgain then gives the image the outcome notJudged.
        image.profileFacts = savedProfileFacts(object);
        return {};
    }
    const std::optional<JsonValue> profile = object.member("profile");
    if (!profile)
        return {};
    const std::optional<std::string_view> name = stringMember(*profile, "name");
    const std::optional<JsonValue> judged = profile->member("judged");
    const std::optional<JsonValue> passed = profile->member("passed");
    const std::optional<JsonValue> broken = profile->member("broken");
    // boolean() is itself optional, so this asks whether judged and passed are booleans at all,
    // not whether they are true. Their values may be read only after it.
    if (!name || !judged || !judged->boolean() || !passed || !passed->boolean() || !broken || !broken->isArray())
        return "a profile without its name, judged, passed and broken";
    const bool wasJudged = *judged->boolean();
    const bool hasPassed = *passed->boolean();
    // Three combinations hold: judged and passed with no rule broken, judged and not passed with
    // at least one, and neither with none. So judged true, passed false and an empty list is
    // refused, as is passed true beside a broken rule.
    if (hasPassed != (wasJudged && broken->elements().empty()) || (!wasJudged && !broken->elements().empty()))
        return "a profile that passed and broke rules, or was not judged";
    image.profile = ReportProfile{std::string(*name),
                                  hasPassed   ? ProfileOutcome::passed
                                  : wasJudged ? ProfileOutcome::broken
                                              : ProfileOutcome::notJudged,
                                  {}};
    return takeBrokenRules(*broken, image);
}

// Serves both lists of a verdict: damage, whose entries are named by "rule", and notes, named by
// "note". Each entry goes to image.findings with the flag `damage`, and its message also to
// `words`, from which the detail text is written. The tracks become runs by image.heads, so
// takeGeometry has to run before.
std::string findings(const JsonValue& verdict, std::string_view member, std::string_view field, bool damage,
                     ReportImage& image, VerdictDetail& words)
{
    const std::optional<JsonValue> list = verdict.member(member);
    if (!list || !list->isArray())
        return "a verdict without its " + std::string(member) + " array";
    for (const JsonValue& finding : list->elements()) {
        const std::optional<std::string_view> name = stringMember(finding, field);
        const std::optional<std::string_view> message = stringMember(finding, "message");
        const std::optional<std::uint64_t> count = unsignedMember(finding, "count");
        const std::optional<JsonValue> tracks = finding.member("tracks");
        std::optional<std::string> runs = tracks && tracks->isArray() ? trackRuns(*tracks, image.heads) : std::nullopt;
        if (!name || !message || !count || !runs)
            return "a finding of " + std::string(member) + " without its " + std::string(field) +
                   ", message, count and tracks";
        image.findings.push_back({std::string(*name), damage, std::string(*message), *count, std::move(*runs)});
        (damage ? words.damage : words.notes).emplace_back(*message);
    }
    return {};
}

// Reads the problems listed; how many there were comes from the counts in takeGeometry, and
// takeVerdict refuses a damaged image that counts some and lists none.
std::string takeProblems(const JsonValue& verdict, ReportImage& image, VerdictDetail& words)
{
    const std::optional<JsonValue> list = verdict.member("problems");
    if (!list || !list->isArray())
        return "a verdict without its problems array";
    for (const JsonValue& problem : list->elements()) {
        const std::optional<std::string_view> name = stringMember(problem, "problem");
        const std::optional<std::string_view> message = stringMember(problem, "message");
        const std::optional<std::uint64_t> position = unsignedMember(problem, "position");
        if (!name || !message || !position)
            return "a problem without its name, message and position";
        // The place by track is optional: where cyl or head is missing or beyond 32 bits, the
        // problem is kept with its position and an empty track.
        const std::optional<std::uint64_t> cylinder = unsignedMember(problem, "cyl");
        const std::optional<std::uint64_t> head = unsignedMember(problem, "head");
        std::string track;
        if (cylinder && head && *cylinder <= UINT32_MAX && *head <= UINT32_MAX)
            track = trackName({static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head)});
        // Tested before the push below, so that `words` gets the first problem alone.
        if (image.problems.empty()) {
            words.firstProblemAt = *position;
            words.firstProblem = *message;
        }
        image.problems.push_back({std::string(*name), *position, std::string(*message), std::move(track)});
    }
    return {};
}

// The grid of the --tracks key; a symbol of a shade this version does not know stays an unknown shade.
std::optional<TrackGrid> gridOf(const JsonValue& states)
{
    const std::optional<std::uint64_t> cylinder = unsignedMember(states, "cylinder");
    const std::optional<std::uint64_t> head = unsignedMember(states, "head");
    const std::optional<std::uint64_t> cylinders = unsignedMember(states, "cylinders");
    const std::optional<std::uint64_t> heads = unsignedMember(states, "heads");
    const std::optional<std::string_view> symbols = stringMember(states, "states");
    // The limits on cylinders and heads stand before the product in this chain, so it is formed
    // only within them. One symbol is due for each track of the grid: 80 cylinders by 2 heads need
    // 160.
    if (!cylinder || !head || !cylinders || !heads || !symbols || *cylinder > UINT32_MAX || *head > UINT32_MAX ||
        *cylinders > maxDrawnCylinders || *heads > maxDrawnHeads || symbols->size() != *cylinders * *heads)
        return std::nullopt;
    TrackGrid grid{static_cast<std::uint32_t>(*cylinder),
                   static_cast<std::uint32_t>(*head),
                   static_cast<std::uint32_t>(*cylinders),
                   static_cast<std::uint32_t>(*heads),
                   {}};
    grid.cells.reserve(symbols->size());
    for (const char symbol : *symbols) {
        // A symbol for which gridCellOf gives nothing refuses the whole grid, and takeDetails then
        // refuses the verdict.
        const std::optional<GridCell> cell = gridCellOf(symbol);
        if (!cell)
            return std::nullopt;
        grid.cells.push_back(*cell);
    }
    return grid;
}

// Takes lower-case digits only, so a digest written with A to F is refused.
bool isHexDigest(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The path, and its exact bytes where it is not UTF-8.
bool takePathFields(const JsonValue& object, std::string& path, std::string& pathHex)
{
    const std::optional<std::string_view> named = stringMember(object, "path");
    const std::optional<JsonValue> utf8 = object.member("path_utf8");
    if (!named || !utf8 || !utf8->boolean())
        return false;
    path = *named;
    if (*utf8->boolean())
        return true;
    // Asked for only when path_utf8 is false. The text has to be lower case and of even length,
    // since pathBytesOf reads it by pairs and its digit arithmetic knows no capitals.
    const std::optional<std::string_view> hex = stringMember(object, "path_hex");
    if (!hex || hex->size() % 2 != 0 || hex->find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    pathHex = *hex;
    return true;
}

// The path and the verdict.
std::string takePath(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    const std::optional<std::string_view> verdictName = stringMember(object, "verdict");
    const std::optional<Verdict> named = verdictName ? verdictNamed(*verdictName) : std::nullopt;
    if (!takePathFields(object, image.path, image.pathHex) || !named)
        return "a verdict without its path, path_utf8 and verdict";
    image.verdict = words.verdict = *named;
    return {};
}

// The size, the geometry and the counts.
std::string takeGeometry(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    // A missing size and a null one both leave image.size empty; any other value has to be an
    // unsigned integer.
    if (const std::optional<JsonValue> size = object.member("size"); size && size->kind() != JsonKind::null) {
        image.size = size->unsignedInteger();
        if (!image.size)
            return "a size that is neither a count of bytes nor null";
    }
    const std::optional<JsonValue> geometry = object.member("geometry");
    const std::optional<JsonValue> counts = object.member("counts");
    if (!geometry || !counts)
        return "a verdict without its geometry and counts";
    const std::optional<std::uint64_t> cylinders = unsignedMember(*geometry, "cylinders");
    const std::optional<std::uint64_t> heads = unsignedMember(*geometry, "heads");
    const std::optional<std::uint64_t> tracks = unsignedMember(*geometry, "tracks");
    const std::optional<std::uint64_t> blocks = unsignedMember(*geometry, "blocks");
    const std::optional<std::uint64_t> problems = unsignedMember(*counts, "problems");
    if (!cylinders || !heads || !tracks || !blocks || !problems)
        return "a verdict's geometry or counts without its numbers";
    // image.heads is what findings and takeProfile later form runs of tracks by; `words` carries
    // the same numbers to writeVerdictDetail.
    image.cylinders = words.geometry.cylinders = *cylinders;
    image.heads = words.geometry.heads = *heads;
    words.geometry.tracks = *tracks;
    words.geometry.blocks = *blocks;
    image.problemCount = words.problemCount = *problems;
    return {};
}

// The reason of an unreadable image, the track states and the digests.
std::string takeDetails(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    if (image.verdict == Verdict::unreadable) {
        const std::optional<std::string_view> reason = stringMember(object, "reason");
        if (!reason)
            return "an unreadable verdict without its reason";
        words.reason = *reason;
    }
    if (const std::optional<JsonValue> folder = object.member("folder")) {
        // boolean() gives an optional, so a folder member that is no boolean is refused along with
        // false.
        if (folder->boolean() != true || image.verdict != Verdict::unreadable)
            return "a folder that is not an unreadable one";
        image.folder = true;
    }
    if (const std::optional<JsonValue> states = object.member("track_states")) {
        image.trackGrid = gridOf(*states);
        if (!image.trackGrid)
            return "track_states that are not a grid of the --tracks key";
    }
    const std::optional<std::string_view> content = stringMember(object, "content_digest");
    const std::optional<std::string_view> file = stringMember(object, "sha256");
    // A digest may be missing, but a member that is there must be a string of the right form: a
    // number under sha256 makes the two has_value calls differ and is refused.
    if (content.has_value() != object.member("content_digest").has_value() ||
        file.has_value() != object.member("sha256").has_value() || (content && !isHexDigest(*content)) ||
        (file && !isHexDigest(*file)))
        return "a digest that is not 64 hex digits";
    image.contentDigest = content.value_or("");
    image.fileDigest = file.value_or("");
    // The version belongs to content_digest, so it is refused without one, and so is version 0.
    if (const std::optional<JsonValue> version = object.member("digest_version")) {
        const std::optional<std::uint64_t> number = version->unsignedInteger();
        if (!number || *number == 0 || !content)
            return "a digest_version that is not the version of a content_digest";
        image.digestVersion = *number;
    }
    return {};
}

// What became of the image since an earlier check, when the report says.
std::string takeChange(const JsonValue& object, ReportImage& image)
{
    const std::optional<JsonValue> change = object.member("change");
    const std::optional<JsonValue> before = object.member("verdict_before");
    const std::optional<JsonValue> from = object.member("moved_from");
    if (!change && !before && !from)
        return {};
    // A kind or verdict whose name is not known becomes nothing here and is refused below.
    image.change = change && change->string() ? changeKindNamed(*change->string()) : std::nullopt;
    image.verdictBefore = before && before->string() ? verdictNamed(*before->string()) : std::nullopt;
    if (!image.change || (before && !image.verdictBefore) ||
        (image.change == ChangeKind::moved) != (from && from->string()))
        return "a change that is not one of a check against an earlier one";
    if (from)
        image.movedFrom = *from->string();
    return {};
}

std::string takeVerdict(const JsonValue& object, CheckReportSink& sink)
{
    ReportImage image;
    VerdictDetail words;
    // The braces hold finished results, so every reader has run, from left to right, before the
    // loop looks at the first of them. The order matters: takePath sets the verdict that
    // takeDetails reads, and takeGeometry the heads by which findings and takeProfile form runs. A
    // later reader also runs after an earlier one has failed, so it must cope with values still at
    // their defaults. The first error in the list is the one returned.
    for (std::string error :
         {takePath(object, image, words), takeGeometry(object, image, words), takeDetails(object, image, words),
          takeChange(object, image), findings(object, "damage", "rule", true, image, words),
          findings(object, "notes", "note", false, image, words), takeProblems(object, image, words),
          takeProfile(object, image, sink.wantsProfileFacts())})
        if (!error.empty())
            return error;
    // words.firstProblem is set from the list, so a count without a list would leave the detail
    // text with no problem to name.
    if (image.verdict == Verdict::damaged && words.problemCount != 0 && image.problems.empty())
        return "a damaged verdict that counts problems and lists none";
    // Written last, when the readers have filled `words`, and flushed before the image is moved to
    // the sink.
    Output detail = memoryOutput(image.detail, 4096);
    writeVerdictDetail(detail, words);
    flushOutput(detail);
    return sink.take(std::move(image));
}

// A summary's since_earlier: the counts of a check against an earlier one.
std::optional<ChangeTally> changeTallyOf(const JsonValue& counts)
{
    ChangeTally tally;
    // The array is indexed by ChangeKind, and each index is cast back to find its member's name. A
    // kind added to both becomes a required count, and summaries without it are refused.
    for (std::size_t kind = 0; kind < tally.changes.size(); ++kind) {
        const std::optional<std::uint64_t> count = unsignedMember(counts, jsonNameOf(static_cast<ChangeKind>(kind)));
        if (!count)
            return std::nullopt;
        tally.changes[kind] = *count;
    }
    // A missing gone is kept apart from 0 by the optional; the test below refuses it only when it
    // is there and is no unsigned integer.
    tally.gone = unsignedMember(counts, "gone");
    const std::optional<JsonValue> alone = counts.member("by_sha256_alone");
    if (!alone || !alone->boolean() || (counts.member("gone") && !tally.gone))
        return std::nullopt;
    tally.bySha256Alone = *alone->boolean();
    // A report of an older version has none of these.
    tally.unseen = unsignedMember(counts, "unseen").value_or(0);
    tally.earlierImages = unsignedMember(counts, "earlier_images").value_or(0);
    tally.matched = unsignedMember(counts, "matched").value_or(0);
    const std::optional<std::string_view> oldest = stringMember(counts, "oldest_last_seen");
    if (oldest && !isUtcTime(*oldest))
        return std::nullopt;
    tally.noteLastSeen(oldest.value_or(""));
    // The presence of the member is what counts; its value is not read.
    tally.fewMatched = counts.member("few_matched").has_value();
    return tally;
}

// A summary's profile: its name, version and counts.
std::optional<ReportProfileTally> profileTallyOf(const JsonValue& profile)
{
    const std::optional<std::string_view> name = stringMember(profile, "name");
    const std::optional<std::uint64_t> version = unsignedMember(profile, "version");
    const std::optional<std::uint64_t> passed = unsignedMember(profile, "passed");
    const std::optional<std::uint64_t> broken = unsignedMember(profile, "broken");
    const std::optional<std::uint64_t> notJudged = unsignedMember(profile, "not_judged");
    // One missing member loses the whole tally, and takeSummary then refuses the line.
    if (!name || !version || !passed || !broken || !notJudged)
        return std::nullopt;
    return ReportProfileTally{std::string(*name), *version, {*passed, *broken, *notJudged}};
}

// The options as a command line gives them, and those that say what the report holds.
void takeOptions(const JsonValue& options, ReportPart& part)
{
    const std::vector<JsonValue> members = options.elements();
    // The elements of an object are taken as names and values in turn, so the loop goes by pairs.
    // A member "some_option" with 5 becomes "--some-option 5", and with true "--some-option"
    // alone. False, 0 and values of other kinds add nothing.
    for (std::size_t index = 0; index + 1 < members.size(); index += 2) {
        const std::string_view name = members[index].string().value_or("");
        std::string option = "--" + std::string(name);
        std::replace(option.begin(), option.end(), '_', '-');
        const bool given = members[index + 1].boolean() == true;
        if (given)
            part.options.push_back(option);
        else if (const std::optional<std::uint64_t> number = members[index + 1].unsignedInteger();
                 number && *number != 0)
            part.options.push_back(option + " " + std::to_string(*number));
        // Unlike the list of options, these two flags also record a false.
        if (name == "digest")
            part.digest = given;
        if (name == "quiet")
            part.quiet = given;
    }
    part.optionsGiven = true;
}

// Builds a ReportPart from the line that closes a check. The counts of the verdicts are required
// and must add up to images, the status must lie in 0 to 255, and strict must be a boolean. The
// rest may be missing, though since_earlier, profile and interrupted are refused when they are
// there and malformed. The sink gets the part only when nothing was refused.
std::string takeSummary(const JsonValue& object, std::string_view source, CheckReportSink& sink)
{
    ReportPart part;
    part.source = source;
    std::uint64_t images = 0;
    for (const VerdictRow& row : verdictRows) {
        const std::optional<std::uint64_t> count = unsignedMember(object, row.jsonName);
        // Tested before adding, so that huge counts cannot wrap round to a sum that happens to
        // match images.
        if (!count || *count > UINT64_MAX - images)
            return "a summary without its counts";
        part.verdicts[static_cast<std::size_t>(row.verdict)] = *count;
        images += *count;
    }
    const std::optional<JsonValue> strict = object.member("strict");
    const std::optional<JsonValue> status = object.member("status");
    // -1 stands for a status that is missing or no integer, and falls to the range test below.
    const std::int64_t statusValue = status ? status->integer().value_or(-1) : -1;
    // An optional without a value compares unequal to any number, so a missing images needs no
    // test of its own.
    if (unsignedMember(object, "images") != images || !strict || !strict->boolean() || statusValue < 0 ||
        statusValue > 255)
        return "a summary whose images, strict and status are not those of a check";
    part.strict = *strict->boolean();
    part.status = static_cast<int>(statusValue);
    if (const std::optional<JsonValue> interrupted = object.member("interrupted")) {
        const std::optional<std::uint64_t> total = unsignedMember(object, "images_total");
        // Without its images_total, the check was interrupted before it began, and checked none.
        if (interrupted->boolean() != true || (!total && images != 0))
            return "an interrupted summary without its images_total";
        part.interrupted = true;
        // An imagesTotal of 0 is ambiguous by itself; `began` tells a total that was given as 0
        // from one that was not given.
        part.imagesTotal = total.value_or(0);
        part.began = total.has_value();
    }
    // A report of an older version has none of these.
    part.version = stringMember(object, "version").value_or("");
    part.started = stringMember(object, "started").value_or("");
    part.milliseconds = unsignedMember(object, "duration_ms");
    if (const std::optional<JsonValue> options = object.member("options"); options && options->isObject())
        takeOptions(*options, part);
    // strict is read from the summary itself and not from its options, so its option is added
    // here.
    if (part.strict)
        part.options.push_back("--strict");
    if (const std::optional<JsonValue> counts = object.member("since_earlier")) {
        part.changes = changeTallyOf(*counts);
        if (!part.changes)
            return "a summary whose since_earlier are not the counts of a check against an earlier one";
    }
    if (const std::optional<JsonValue> profile = object.member("profile")) {
        part.profile = profileTallyOf(*profile);
        if (!part.profile)
            return "a summary whose profile is not the counts of a check by a profile";
    }
    return sink.take(std::move(part));
}

std::string takeGone(const JsonValue& object, CheckReportSink& sink)
{
    ReportGone gone;
    const std::optional<std::string_view> before = stringMember(object, "verdict_before");
    gone.verdictBefore = before ? verdictNamed(*before) : std::nullopt;
    // Both the path and the earlier verdict are required here, whereas takeChange accepts an image
    // without a verdict_before.
    if (!takePathFields(object, gone.path, gone.pathHex) || !gone.verdictBefore)
        return "a gone image without its path, path_utf8 and verdict_before";
    return sink.take(std::move(gone));
}

// An image carried forward unseen: its path, its verdict and digests when it was last seen, and when that was.
std::string takeUnseen(const JsonValue& object, CheckReportSink& sink)
{
    ReportUnseen unseen;
    const std::optional<std::string_view> before = stringMember(object, "verdict_before");
    const std::optional<Verdict> verdict = before ? verdictNamed(*before) : std::nullopt;
    if (!takePathFields(object, unseen.path, unseen.pathHex) || !verdict)
        return "an unseen image without its path, path_utf8 and verdict_before";
    unseen.verdictBefore = *verdict;
    const std::optional<std::string_view> content = stringMember(object, "content_digest");
    const std::optional<std::string_view> file = stringMember(object, "sha256");
    const std::optional<std::uint64_t> version = unsignedMember(object, "digest_version");
    // The three come together or not at all. The comparison with object.member also catches a
    // content_digest that is no string while the other two are missing, a case in which the first
    // two comparisons find nothing amiss.
    if (content.has_value() != file.has_value() || content.has_value() != version.has_value() ||
        content.has_value() != object.member("content_digest").has_value() ||
        (content && (!isHexDigest(*content) || !isHexDigest(*file) || *version == 0)))
        return "an unseen image whose content_digest, sha256 and digest_version are not all there, or not digests";
    unseen.contentDigest = content.value_or("");
    unseen.fileDigest = file.value_or("");
    unseen.digestVersion = version.value_or(1);
    const std::optional<JsonValue> lastSeen = object.member("last_seen");
    // A missing last_seen is accepted; one that is there has to be a string in the form isUtcTime
    // asks for.
    if (lastSeen && !(lastSeen->string() && isUtcTime(*lastSeen->string())))
        return "an unseen image whose last_seen is not a time in UTC";
    if (lastSeen)
        unseen.lastSeen = *lastSeen->string();
    return sink.take(std::move(unseen));
}

}  // namespace

namespace {

// The packed findings and problems: a kind byte ('d' damage, 'n' note, 'p'
// problem), then its number and texts (name, message, tracks), each text
// after its length.
void packNumber(std::string& packed, std::uint64_t number)
{
    // Seven bits a byte, lowest first, with the top bit set on each byte but the last. For 300 the
    // low seven bits, 44, go out as 0xAC and the rest as 0x02. Numbers below 128, 0 among them,
    // take one byte.
    for (; number >= 0x80; number >>= 7)
        packed += static_cast<char>((number & 0x7F) | 0x80);
    packed += static_cast<char>(number);
}

// The length in front lets a text hold any byte, so no separator has to be kept out of it.
void packText(std::string& packed, std::string_view text)
{
    packNumber(packed, text.size());
    packed.append(text);
}

// Unpacking reads the entries back in exactly this order: kind, number, three texts. A change here
// has to be made in PackedEntry and Unpacking::next too. An image with neither findings nor
// problems gives an empty string, for which more() is false at once.
std::string packedDetails(const ReportImage& image)
{
    std::string packed;
    for (const ReportFinding& finding : image.findings) {
        packed += finding.damage ? 'd' : 'n';
        packNumber(packed, finding.count);
        packText(packed, finding.name);
        packText(packed, finding.message);
        packText(packed, finding.tracks);
    }
    for (const ReportProblem& problem : image.problems) {
        packed += 'p';
        packNumber(packed, problem.position);
        packText(packed, problem.name);
        packText(packed, problem.message);
        packText(packed, problem.track);
    }
    return packed;
}

// One entry as read back. `number` is the count of a finding or the position of a problem, and the
// third text the runs of tracks of the one or the single track of the other. The texts are views
// into the packed bytes and last only as long as these.
struct PackedEntry {
    char kind = 0;
    std::uint64_t number = 0;
    std::array<std::string_view, 3> texts{};
};

// Walks packed bytes from the front and takes off what it has read. Its precondition is that
// packedDetails wrote the bytes and that next is called only while more() is true, since front()
// of an empty view is undefined.
class Unpacking {
public:
    explicit Unpacking(std::string_view packed) : left_(packed) {}
    bool more() const { return !left_.empty(); }
    PackedEntry next()
    {
        PackedEntry entry;
        entry.kind = left_.front();
        left_.remove_prefix(1);
        entry.number = number();
        // The loop variable hides the method of the same name, hence this->. The number must have
        // been taken off first, as it stands before the texts.
        for (std::string_view& text : entry.texts)
            text = this->text();
        return entry;
    }

private:
    std::uint64_t number()
    {
        std::uint64_t number = 0;
        // Undoes packNumber: 0xAC gives 44, and 0x02 shifted by 7 adds 256, which makes 300. A
        // byte below 0x80 ends the number.
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(left_.front());
            left_.remove_prefix(1);
            number |= std::uint64_t{byte & 0x7Fu} << shift;
            if (byte < 0x80)
                return number;
        }
    }
    std::string_view text()
    {
        // Reading the length moves left_ on, so only after it does left_ begin with the text
        // itself.
        const auto length = static_cast<std::size_t>(number());
        const std::string_view text = left_.substr(0, length);
        left_.remove_prefix(length);
        return text;
    }

    std::string_view left_;
};

// The image judged again by `profile`, from the facts its object saved: without them, not judged.
ReportProfile judgedAgain(const Profile& profile, const std::optional<ProfileFacts>& facts, std::uint64_t heads)
{
    ReportProfile judged{profile.name, ProfileOutcome::notJudged, {}};
    if (!facts)
        return judged;
    const ProfileResult result = judgeByProfile(profile, *facts);
    // passed() is asked first, and `judged` tells the rest apart, so an image that could not be
    // judged does not count as one that broke the profile.
    judged.outcome = result.passed() ? ProfileOutcome::passed
                     : result.judged ? ProfileOutcome::broken
                                     : ProfileOutcome::notJudged;
    for (const BrokenRule& broken : result.broken)
        judged.broken.push_back(
            brokenRuleOf(broken.rule, ruleWords(profile, broken), broken.tracks, broken.trackCount, heads));
    return judged;
}

}  // namespace

// Compares the text with a form: a 0 there stands for any digit, and the other characters for
// themselves. All 20 characters are required, so a time with fractions of a second, or with an
// offset in place of Z, is refused.
bool isUtcTime(std::string_view text)
{
    constexpr std::string_view form = "0000-00-00T00:00:00Z";
    if (text.size() != form.size())
        return false;
    for (std::size_t at = 0; at < form.size(); ++at)
        if (form[at] == '0' ? text[at] < '0' || text[at] > '9' : text[at] != form[at])
            return false;
    return true;
}

// Turns a read image into a PageImage, which holds places and indices in place of texts. Path and
// findings go to the shared store, while detail, grid and broken rules are looked up first and
// shared with images that have the same. It moves parts out of `image` and refuses nothing, so the
// result is an empty string.
std::string CheckCollection::take(ReportImage&& image)
{
    // Done first, since it replaces the profile that is stored further down.
    if (judgeBy != nullptr)
        image.profile = judgedAgain(*judgeBy, image.profileFacts, image.heads);
    PageImage kept;
    kept.path = stored(image.path);
    kept.pathHex = stored(image.pathHex);
    kept.details = stored(packedDetails(image));
    kept.movedFrom = stored(image.movedFrom);
    kept.size = image.size;
    kept.cylinders = image.cylinders;
    kept.heads = image.heads;
    kept.problemCount = image.problemCount;
    const std::optional<Sha256Digest> content = digestOfHex(image.contentDigest);
    const std::optional<Sha256Digest> file = digestOfHex(image.fileDigest);
    // Digests are kept only as a pair: unless digestOfHex gives both, the image has none.
    if (content && file)
        kept.digests = ImageDigests{*content, *file};
    kept.detail = textIndex(std::move(image.detail));
    if (image.trackGrid)
        kept.grid = gridIndex(std::move(*image.trackGrid));
    // Held at the limit rather than cut to 32 bits: version 4294967297 becomes 4294967295 and not
    // 1.
    kept.digestVersion = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.digestVersion, UINT32_MAX));
    kept.verdict = image.verdict;
    kept.change = image.change;
    kept.verdictBefore = image.verdictBefore;
    kept.folder = image.folder;
    if (image.profile) {
        kept.profile = image.profile->outcome;
        // Set only for an image with broken rules; brokenRulesOf takes a negative index for none.
        if (!image.profile->broken.empty())
            kept.ruleSet = ruleSetIndex(std::move(image.profile->broken));
        // Each profile name is kept once, in the order of first appearance.
        if (std::find(profileNames.begin(), profileNames.end(), image.profile->name) == profileNames.end())
            profileNames.push_back(std::move(image.profile->name));
    }
    images.push_back(kept);
    return {};
}

// Returns where the text begins and how long it is. The place is taken before append moves the
// end: "abc" added to a store of 10 bytes gives {10, 3}. Unlike in textIndex, a text given twice
// is stored twice.
StoredText CheckCollection::stored(std::string_view text)
{
    const StoredText place{store_.size(), text.size()};
    store_.append(text);
    return place;
}

// Gives equal texts one index, so that images with the same detail share it. The index is the
// count of texts before the new one is added, which is the place it then takes.
std::uint32_t CheckCollection::textIndex(std::string text)
{
    if (const auto found = textIndices_.find(text); found != textIndices_.end())
        return found->second;
    const auto index = static_cast<std::uint32_t>(texts_.size());
    textIndices_.emplace(texts_.emplace_back(std::move(text)), index);
    return index;
}

std::int32_t CheckCollection::gridIndex(TrackGrid&& grid)
{
    // The key names the origin, the shape and the symbols. Symbols alone would not do: 2 cylinders
    // by 3 heads and 3 by 2 both have six.
    std::string key = std::to_string(grid.firstCylinder) + ',' + std::to_string(grid.firstHead) + ',' +
                      std::to_string(grid.cylinders) + ',' + std::to_string(grid.heads) + ',' + gridSymbols(grid);
    // try_emplace leaves an existing entry as it is, so the size offered as index counts only for
    // a new key, and then is the place that push_back fills.
    const auto [place, made] = gridIndices_.try_emplace(std::move(key), static_cast<std::int32_t>(grids_.size()));
    if (made)
        grids_.push_back(std::move(grid));
    return place->second;
}

namespace {

// The NUL bytes keep the joined texts apart: without them, words "ab" with expected "c" would
// match "a" with "bc".
std::string brokenRuleKey(const ReportBrokenRule& rule)
{
    return std::to_string(static_cast<int>(rule.rule)) + '\0' + rule.words + '\0' + rule.expected + '\0' + rule.found +
           '\0' + rule.tracks;
}

// textKeptBy and textHeldAlready both count a rule by this sum, so subtracting the second from the
// first does not go below zero.
std::uint64_t textOf(const ReportBrokenRule& rule)
{
    return rule.words.size() + rule.expected.size() + rule.found.size() + rule.tracks.size();
}

}  // namespace

// The rules broken are held once each: those held already cost an image nothing more.
std::uint64_t CheckCollection::textHeldAlready(const ReportImage& image) const
{
    // ReportLines asks this before it passes the image on; once the image is taken, its own rules
    // are in the index and would count as held.
    std::uint64_t held = 0;
    if (image.profile)
        for (const ReportBrokenRule& rule : image.profile->broken)
            held += brokenRuleIndices_.contains(brokenRuleKey(rule)) ? textOf(rule) : 0;
    return held;
}

// Works in two steps: each rule gets its index in brokenRules_, new or found, and the list of
// those indices gets one in ruleSets_. Two images that broke rules 0 and 3, in that order, both
// have the key "0,3," and share a set. The commas keep 1 and 12 apart from 11 and 2.
std::int32_t CheckCollection::ruleSetIndex(std::vector<ReportBrokenRule>&& broken)
{
    std::vector<std::uint32_t> set;
    std::string setKey;
    for (ReportBrokenRule& rule : broken) {
        const auto [place, made] =
            brokenRuleIndices_.try_emplace(brokenRuleKey(rule), static_cast<std::uint32_t>(brokenRules_.size()));
        if (made)
            brokenRules_.push_back(std::move(rule));
        set.push_back(place->second);
        setKey += std::to_string(place->second) + ',';
    }
    const auto [place, made] =
        ruleSetIndices_.try_emplace(std::move(setKey), static_cast<std::int32_t>(ruleSets_.size()));
    if (made)
        ruleSets_.push_back(std::move(set));
    return place->second;
}

std::string CheckCollection::pathBytes(const PageImage& image) const
{
    return pathBytesOf(text(image.path), text(image.pathHex));
}

// Findings and problems share one packed text, so each call walks the whole of it and passes over
// the entries of the other kind, here 'p'.
std::vector<PageFinding> CheckCollection::findingsOf(const PageImage& image) const
{
    std::vector<PageFinding> findings;
    for (Unpacking packed(text(image.details)); packed.more();)
        if (const PackedEntry entry = packed.next(); entry.kind == 'd' || entry.kind == 'n')
            findings.push_back({entry.texts[0], entry.kind == 'd', entry.texts[1], entry.number, entry.texts[2]});
    return findings;
}

// The counterpart of findingsOf: entry.number is a position here, where it is a count there.
std::vector<PageProblem> CheckCollection::problemsOf(const PageImage& image) const
{
    std::vector<PageProblem> problems;
    for (Unpacking packed(text(image.details)); packed.more();)
        if (const PackedEntry entry = packed.next(); entry.kind == 'p')
            problems.push_back({entry.texts[0], entry.number, entry.texts[1], entry.texts[2]});
    return problems;
}

// The result points into brokenRules_ and owns nothing, so it must not outlive the collection.
std::vector<const ReportBrokenRule*> CheckCollection::brokenRulesOf(const PageImage& image) const
{
    std::vector<const ReportBrokenRule*> broken;
    if (image.ruleSet >= 0)
        for (const std::uint32_t rule : ruleSetAt(image.ruleSet))
            broken.push_back(&brokenRules_[rule]);
    return broken;
}

// Replaces the change of an image that was taken before. The new movedFrom is appended to the
// store, and the text it had until then stays there unused.
void CheckCollection::setChange(PageImage& image, const ImageChange& change)
{
    image.change = change.kind;
    image.movedFrom = stored(change.movedFrom);
    image.verdictBefore = change.verdictBefore;
}

std::string CheckCollection::take(ReportPart&& part)
{
    parts.push_back(std::move(part));
    return {};
}

std::string CheckCollection::take(ReportGone&& goneImage)
{
    gone.push_back(std::move(goneImage));
    return {};
}

std::string CheckCollection::take(ReportUnseen&& unseenImage)
{
    unseen.push_back(std::move(unseenImage));
    return {};
}

void CheckCollection::unclosed(std::string_view source)
{
    unclosedReports.emplace_back(source);
}

// A collection without reports is whole too, as none_of holds for an empty range.
bool CheckCollection::whole() const
{
    return unclosedReports.empty() &&
           std::none_of(parts.begin(), parts.end(), [](const ReportPart& part) { return part.interrupted; });
}

// Without hex the path is its own bytes. Otherwise each pair of digits gives one: "c3" is 12 * 16
// + 3 = 195. The hex must be lower case and of even length, which takePathFields makes sure of for
// paths from a report.
std::string pathBytesOf(std::string_view path, std::string_view pathHex)
{
    if (pathHex.empty())
        return std::string(path);
    std::string bytes;
    const auto digit = [](char hex) { return hex <= '9' ? hex - '0' : hex - 'a' + 10; };
    for (std::size_t at = 0; at + 1 < pathHex.size(); at += 2)
        bytes += static_cast<char>(digit(pathHex[at]) * 16 + digit(pathHex[at + 1]));
    return bytes;
}

// The inverse of pathBytesOf. It walks the path one UTF-8 character at a time; pathHex stays empty
// when the walk reaches the end, and a length of 0 on the way makes it the hex of the path.
ReportGone goneImage(std::string_view pathBytes, Verdict verdictBefore)
{
    ReportGone gone{std::string(pathBytes), "", verdictBefore};
    for (std::size_t at = 0; at < pathBytes.size();) {
        const std::size_t length = decodeUtf8(pathBytes, at).length;
        if (length == 0) {
            // Written from the first byte and not from `at`, since pathBytesOf takes the hex in
            // place of the path and not as its rest.
            for (const char byte : pathBytes) {
                gone.pathHex += formatting::lowerHexDigits[static_cast<std::uint8_t>(byte) >> 4];
                gone.pathHex += formatting::lowerHexDigits[static_cast<std::uint8_t>(byte) & 15];
            }
            break;
        }
        at += length;
    }
    return gone;
}

// Refuses a collection in which a path was checked twice, and otherwise drops the unseen images
// that were seen or found gone after all. sourceEnds holds, in ascending order, the count of
// images after each of `sources` was read, which tells where an image came from. On a refusal
// collection.unseen is left as it was.
std::string joinSeen(CheckCollection& collection, const std::vector<std::size_t>& sourceEnds,
                     const std::vector<std::string>& sources)
{
    std::vector<std::pair<std::string, std::size_t>> seen;  // path bytes, image
    // Folders are left out, so one that could not be read in two reports is no path checked twice.
    for (std::size_t index = 0; index < collection.images.size(); ++index)
        if (!collection.images[index].folder)
            seen.emplace_back(collection.pathBytes(collection.images[index]), index);
    // Brings equal paths side by side, the lower image index first, so that a refusal names the
    // earlier report first. The binary search below needs this order as well.
    std::sort(seen.begin(), seen.end());
    const auto sourceOf = [&](std::size_t image) {
        // Finds the first end greater than the index: with ends 3 and 5, image 2 belongs to source
        // 0 and image 3 to source 1. A source without images repeats the end before it and is
        // passed over.
        const auto end = std::upper_bound(sourceEnds.begin(), sourceEnds.end(), image);
        return "'" + sources[static_cast<std::size_t>(end - sourceEnds.begin())] + "'";
    };
    for (std::size_t at = 1; at < seen.size(); ++at)
        if (seen[at].first == seen[at - 1].first) {
            const std::string first = sourceOf(seen[at - 1].second);
            const std::string second = sourceOf(seen[at].second);
            std::string refusal = "a path checked twice, in " + first;
            if (second != first)
                refusal += " and " + second;
            return refusal + ": " + seen[at].first;
        }
    std::vector<std::string> gone;
    for (const ReportGone& image : collection.gone)
        gone.push_back(pathBytesOf(image.path, image.pathHex));
    std::sort(gone.begin(), gone.end());
    std::erase_if(collection.unseen, [&](const ReportUnseen& unseen) {
        // Index 0 is the lowest there is, so lower_bound lands on the first pair with this path,
        // whatever its image.
        const std::pair<std::string, std::size_t> key{pathBytesOf(unseen.path, unseen.pathHex), 0};
        const auto found = std::lower_bound(seen.begin(), seen.end(), key);
        return (found != seen.end() && found->first == key.first) ||
               std::binary_search(gone.begin(), gone.end(), key.first);
    });
    return {};
}

ReportUnseen unseenImage(const UnseenImage& image)
{
    // goneImage is used for its split into path and hex; both are then moved out of `named`.
    ReportGone named = goneImage(image.path, image.verdictBefore);
    ReportUnseen unseen{std::move(named.path), std::move(named.pathHex),   image.verdictBefore, "", "",
                        image.digestVersion,   std::string(image.lastSeen)};
    if (image.digests != nullptr) {
        unseen.contentDigest = sha256Hex(image.digests->content);
        unseen.fileDigest = sha256Hex(image.digests->file);
    }
    return unseen;
}

// Parses a line within limits of depth, bytes and values and chooses its reader by type. A type
// that is missing or no string compares unequal to the four names and ends in the last return. The
// readers call the sink as their last step, so a line they refuse has not reached it.
std::string takeCheckLine(std::string_view line, std::string_view source, CheckReportSink& sink)
{
    const JsonDocument document(line, {.depth = 8, .bytes = longestLine, .values = valuesOfAVerdict});
    if (!document.ok())
        return "not JSON: " + document.error();
    const JsonValue object = document.root();
    const std::optional<std::string_view> type = stringMember(object, "type");
    if (type == "verdict")
        return takeVerdict(object, sink);
    if (type == "check_summary")
        return takeSummary(object, source, sink);
    if (type == "gone")
        return takeGone(object, sink);
    if (type == "unseen")
        return takeUnseen(object, sink);
    return "not an object of a check report (a verdict, a gone or unseen image, or a check_summary)";
}

namespace {

// What the images of a report may keep of its text (paths, details, words,
// tracks, the rules of a profile broken): 400 bytes an image beyond the first 16 MiB, so that a report of
// megabytes in each object, from a file or standard input, is refused
// rather than held.
constexpr std::uint64_t textKeptAnImage = 400;
// For 10,000 images the limit is 16,777,216 + 4,000,000 = 20,777,216 bytes.
constexpr std::uint64_t textKeptAtFirst = std::uint64_t{16} << 20;

// Counts broken rules in full; the caller subtracts those the sink holds already.
std::uint64_t textKeptBy(const ReportImage& image)
{
    std::uint64_t kept = image.path.size() + image.pathHex.size() + image.detail.size() + image.contentDigest.size() +
                         image.fileDigest.size() + image.movedFrom.size();
    if (image.trackGrid)
        kept += image.trackGrid->cells.size();  // a symbol a cell, as the report's text gives them
    for (const ReportFinding& finding : image.findings)
        kept += finding.name.size() + finding.message.size() + finding.tracks.size();
    for (const ReportProblem& problem : image.problems)
        kept += problem.name.size() + problem.message.size() + problem.track.size();
    if (image.profile)
        for (const ReportBrokenRule& broken : image.profile->broken)
            kept += textOf(broken);
    return kept;
}

// Keeps the one image of a line.
struct OneImage final : CheckReportSink {
    OneImage() = default;
    ~OneImage() = default;
    OneImage(const OneImage&) = delete;
    OneImage& operator=(const OneImage&) = delete;
    std::string take(ReportImage&& taken) override
    {
        image = std::move(taken);
        return {};
    }
    // Objects of the other types are accepted and dropped, so `image` stays empty and imageOfLine
    // returns nothing for them.
    std::string take(ReportPart&& /*part*/) override { return {}; }
    std::string take(ReportGone&& /*gone*/) override { return {}; }
    std::string take(ReportUnseen&& /*unseen*/) override { return {}; }
    void unclosed(std::string_view /*source*/) override {}
    std::optional<ReportImage> image;
};

}  // namespace

std::optional<ReportImage> imageOfLine(std::string_view line)
{
    OneImage one;
    if (!takeCheckLine(line, "", one).empty())
        return std::nullopt;
    // A plain return would copy, since `one.image` is a member and not a local variable itself.
    return std::move(one.image);
}

namespace {

// A report saved again by an editor or a shell that writes another encoding
// (PowerShell's > writes UTF-16) is named as such, not as a grammar error at byte 0.
std::string encodingError(std::string_view firstLine)
{
    if (firstLine.starts_with("\xef\xbb\xbf"))
        return "it begins with a byte order mark, which a report written by the tool never has";
    // Text that begins with an ASCII character such as '{' has a NUL as its first or second byte
    // in UTF-16, which finds the encoding without a byte order mark too.
    const bool utf16 = firstLine.starts_with("\xff\xfe") || firstLine.starts_with("\xfe\xff") ||
                       (firstLine.size() >= 2 && (firstLine[0] == '\0' || firstLine[1] == '\0'));
    return utf16 ? "it is UTF-16 text, and a report is UTF-8" : std::string();
}

// The lines of one saved report, handed to the sink one by one.
class ReportLines final : CheckReportSink {
public:
    ReportLines(std::string_view source, CheckReportSink& sink) : source_(source), sink_(sink) {}
    ~ReportLines() = default;
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    // Empty, or why the line is not one of a check report.
    std::string take(std::string_view line)
    {
        // Counted before anything can return, so blank lines count as well and an error names the
        // line that an editor shows.
        ++lineNumber_;
        if (lineNumber_ == 1) {
            if (std::string error = encodingError(line); !error.empty())
                return "line 1: " + error;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);  // written on Windows
        if (line.empty())
            return {};
        // Passes itself as the sink: the private overloads of take account for the line's object
        // before they forward it to sink_.
        std::string error = takeCheckLine(line, source_, *this);
        if (!error.empty())
            return "line " + std::to_string(lineNumber_) + ": " + error;
        // Blank and refused lines are not counted; readCheckReport takes 0 for a file that holds
        // no report.
        ++objects_;
        return {};
    }

    std::uint64_t lineNumber() const { return lineNumber_; }
    std::size_t objects() const { return objects_; }
    // Objects after the last summary: a check that was killed.
    bool endsUnclosed() const { return unclosed_; }
    // The last line has no line end: the report was cut inside it.
    void cutMidLine() { cut_ = true; }
    bool endsMidLine() const { return cut_; }

private:
    std::string take(ReportImage&& image) override
    {
        unclosed_ = true;
        // Checked before the image is passed on, so one refused here does not reach the sink. Text
        // of rules already held is taken off, for a rule broken by thousands of images is stored
        // once.
        if (std::string refusal = keep(textKeptBy(image) - sink_.textHeldAlready(image)); !refusal.empty())
            return refusal;
        return sink_.take(std::move(image));
    }
    // Clears the flag that the other three set, so a file with several checks one after another is
    // judged by its end alone.
    std::string take(ReportPart&& part) override
    {
        unclosed_ = false;
        return sink_.take(std::move(part));
    }
    std::string take(ReportGone&& gone) override
    {
        unclosed_ = true;
        if (std::string refusal = keep(gone.path.size() + gone.pathHex.size()); !refusal.empty())
            return refusal;
        return sink_.take(std::move(gone));
    }
    std::string take(ReportUnseen&& unseen) override
    {
        unclosed_ = true;
        return sink_.take(std::move(unseen));
    }
    void unclosed(std::string_view source) override { sink_.unclosed(source); }
    bool wantsProfileFacts() const override { return sink_.wantsProfileFacts(); }

    std::string keep(std::uint64_t bytes)
    {
        // The object is counted in before the test, so its own 400 bytes belong to the allowance.
        // The running total is what is tested: a large image may draw on what smaller ones left
        // unused.
        textKept_ += bytes;
        ++imagesKept_;
        if (textKept_ <= textKeptAtFirst + textKeptAnImage * imagesKept_)
            return {};
        return "more text than a check report holds (" + std::to_string(textKeptAnImage) +
               " bytes an image beyond the first " + std::to_string(textKeptAtFirst >> 20) + " MiB)";
    }

    // A view, so the name given to the constructor must live as long as this object.
    std::string_view source_;
    CheckReportSink& sink_;
    std::uint64_t lineNumber_ = 0;
    std::size_t objects_ = 0;
    bool unclosed_ = false;
    std::uint64_t textKept_ = 0;  // by the images and gone images taken
    std::uint64_t imagesKept_ = 0;
    bool cut_ = false;
};

// Reads `file` in large pieces and hands `lines` each line whole: the first
// error a line gives, or one of a line longer than any object.
std::string readLines(std::FILE* file, ReportLines& lines, const std::function<bool()>& stop, bool& stopped)
{
    // Holds the start of a line whose end has not been read yet, so that a line may span several
    // pieces.
    std::string pending;
    std::vector<char> piece(std::size_t{1} << 20);
    // fread gives fewer bytes than asked only at the end of the file or on an error, so a short
    // piece is the last. A file of exactly 1 MiB takes a second read, which gives 0.
    for (std::size_t got = piece.size(); got == piece.size();) {
        // Asked once for each piece; the lines passed on until then stay with the sink.
        if (stop && stop()) {
            stopped = true;
            return {};
        }
        got = std::fread(piece.data(), 1, piece.size(), file);
        std::string_view read(piece.data(), got);
        for (std::size_t end = read.find('\n'); end != std::string_view::npos; end = read.find('\n')) {
            pending.append(read.substr(0, end));
            std::string error = lines.take(pending);
            pending.clear();
            if (!error.empty())
                return error;
            read.remove_prefix(end + 1);
        }
        // Measured before the rest is added, so `pending` does not grow past 16 MiB while no line
        // end comes. lineNumber() counts the lines already taken, hence the 1 for the one being
        // read.
        if (pending.size() + read.size() > longestLine)
            return "line " + std::to_string(lines.lineNumber() + 1) + ": longer than any object of a check report";
        pending.append(read);
    }
    // After a failed read the rest is dropped, since readCheckReport reports the failure itself.
    // An empty rest means that the last line had its end.
    if (std::ferror(file) != 0 || pending.empty())
        return {};
    // Marked before the line is tried, so the caller learns of the cut whether or not the line
    // still parses.
    lines.cutMidLine();
    return lines.take(pending);
}

}  // namespace

// Objects are handed over while the file is read, so after an error, a failed read or a stop the
// sink may already hold the first part of the report.
ReportReading readCheckReport(std::FILE* file, std::string_view source, CheckReportSink& sink,
                              const std::function<bool()>& stop)
{
    ReportLines lines(source, sink);
    bool stopped = false;
    std::string error = readLines(file, lines, stop, stopped);
    if (stopped)
        return {.error = {}, .readFailed = false, .stopped = true};
    // Tested before `error`, so a failed read is reported in preference to a refused line.
    if (std::ferror(file) != 0)
        return {"", true};
    if (!error.empty())
        return {.error = error, .readFailed = false, .stopped = false, .endsMidLine = lines.endsMidLine()};
    if (lines.objects() == 0)
        return {"it holds no verdict and no summary"};
    // Told only of a report that was read to its end without an error; a CheckCollection is then
    // no longer whole.
    if (lines.endsUnclosed())
        sink.unclosed(source);
    return {.error = {}, .readFailed = false, .stopped = false, .endsMidLine = lines.endsMidLine()};
}

}  // namespace disklens
