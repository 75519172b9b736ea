/*
 * Reduces a judged disk model to plain facts and holds those facts against the rules of a profile.
 * profileFactsOf reads the finished verdict as well as the tracks, so it has to run after
 * DiskModel::judge. judgeByProfile then passes one shared list of broken rules through four
 * helpers, which append to it and never read each other's entries, and finally sorts it by rule. A
 * rule the profile does not set adds no entry.
 */
#include "model/profile_judgement.h"

#include "common/vocabulary.h"

#include <algorithm>
#include <functional>
#include <map>

namespace disklens {
namespace {

// Both bounds are inclusive and each is optional: with min 80 and no max, 80 and 200 pass and 79
// fails.
bool within(std::uint64_t value, const CountRule& rule)
{
    return (!rule.min || value >= *rule.min) && (!rule.max || value <= *rule.max);
}

// `first` and `last` of the rule demand exact ends, while `min` and `max` only limit them. With
// min 0 and max 83, a range of 0 to 79 passes and 0 to 84 fails; adding last 79 makes 0 to 80 fail
// too.
bool holdsRange(std::uint64_t first, std::uint64_t last, const RangeRule& rule)
{
    return (!rule.first || first == *rule.first) && (!rule.last || last == *rule.last) &&
           (!rule.min || first >= *rule.min) && (!rule.max || last <= *rule.max);
}

template <typename Value>
bool contains(const std::vector<Value>& values, const Value& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

void judgeRanges(const Profile& profile, const ProfileFacts& facts, std::vector<BrokenRule>& broken)
{
    const auto judge = [&](ProfileRule rule, const std::optional<RangeRule>& wanted, bool cylinders) {
        if (!wanted)
            return;
        // Without a range there is nothing to compare, so a rule that is set counts as broken, and
        // its entry carries no first and last.
        if (!facts.range) {
            broken.push_back({rule});
            return;
        }
        // The array holds first cylinder, last cylinder, first head, last head, as rangeOf fills
        // it; the indexes here must change together with that order.
        const std::uint64_t first = (*facts.range)[cylinders ? 0 : 2];
        const std::uint64_t last = (*facts.range)[cylinders ? 1 : 3];
        if (!holdsRange(first, last, *wanted))
            broken.push_back({rule, first, last});
    };
    judge(ProfileRule::cylinders, profile.cylinders, true);
    judge(ProfileRule::heads, profile.heads, false);
}

void judgeInfo(const Profile& profile, const ProfileFacts& facts, std::vector<BrokenRule>& broken)
{
    // An image whose INFO was not read breaks the encoder rule whatever `facts.encoder` holds.
    if (profile.encoders && (!facts.infoRead || !contains(*profile.encoders, facts.encoder)))
        broken.push_back({.rule = ProfileRule::encoders, .value = facts.encoder});
    if (!profile.platforms)
        return;
    // Zero entries are skipped, and each other unlisted one gives its own entry: platforms 1, 0,
    // 0, 9 against a list of only 1 give a single entry, for 9.
    for (const std::uint32_t platform : facts.platforms)
        if (platform != 0 && !contains(*profile.platforms, platform))
            broken.push_back({.rule = ProfileRule::platforms, .value = platform});
}

// Rules on tracks give one entry for each density type or state they find,
// with its tracks, in the order the tracks come.
class TrackRuleFinds {
public:
    void add(std::uint64_t key, const TrackId& track)
    {
        auto [place, added] = found_.try_emplace(key);
        if (added)
            order_.push_back(key);
        // The list of tracks stops growing at `tracksListed`, but the count below goes on, so an
        // entry still tells how many tracks broke the rule.
        if (place->second.tracks.size() < tracksListed)
            place->second.tracks.push_back(track);
        ++place->second.trackCount;
    }
    // Moves the track lists out of `found_`, so it is to be called once, after the last add().
    void into(std::vector<BrokenRule>& broken, const std::function<BrokenRule(std::uint64_t)>& entry)
    {
        for (const std::uint64_t key : order_) {
            BrokenRule rule = entry(key);
            rule.tracks = std::move(found_[key].tracks);
            rule.trackCount = found_[key].trackCount;
            broken.push_back(std::move(rule));
        }
    }

private:
    struct Tracks {
        std::vector<TrackId> tracks;
        std::uint64_t trackCount = 0;
    };
    std::map<std::uint64_t, Tracks> found_;
    // Keys in the order they were first added; `found_` alone would give them in numeric order.
    std::vector<std::uint64_t> order_;
};

// A forbidden density breaks the rule even if it is also allowed. `allowedGiven` tells an empty
// list of allowed densities, which every density breaks, from no such list at all.
bool densityBreaks(const DensityRule& rule, std::uint32_t density)
{
    return contains(rule.forbidden, density) || (rule.allowedGiven && !contains(rule.allowed, density));
}

void judgeTracks(const Profile& profile, const ProfileFacts& facts, std::vector<BrokenRule>& broken)
{
    TrackRuleFinds densities, states, fuzzy;
    for (const ProfiledTrack& track : facts.trackList) {
        const bool inside = !track.outsideRange;
        // Tracks outside the range are held to this rule only if the profile asks for it.
        if (profile.densities && track.recorded && (inside || profile.densities->outsideRange) &&
            densityBreaks(*profile.densities, track.density))
            densities.add(track.density, track.id);
        // States are judged only against a declared range, not one spanned by the tracks found.
        // `recorded` is deliberately not tested here, since a missing track has a state that the
        // profile may or may not accept.
        if (profile.trackStates && inside && facts.rangeDeclared) {
            const std::optional<ProfileTrackState> state = profileStateOf(track.shade);
            if (state && !contains(*profile.trackStates, *state))
                states.add(static_cast<std::uint64_t>(*state), track.id);
        }
        // Every fuzzy track shares key 0, so the rule gives at most one entry. Tracks outside the
        // range count too.
        if (profile.fuzzyElements == false && track.recorded && track.fuzzy)
            fuzzy.add(0, track.id);
    }
    densities.into(broken,
                   [](std::uint64_t density) { return BrokenRule{.rule = ProfileRule::densities, .value = density}; });
    states.into(broken, [](std::uint64_t state) {
        return BrokenRule{.rule = ProfileRule::trackStates, .state = static_cast<ProfileTrackState>(state)};
    });
    fuzzy.into(broken, [](std::uint64_t) { return BrokenRule{.rule = ProfileRule::fuzzyElements}; });
}

bool hasFinding(const std::vector<Finding>& findings, FindingKind kind)
{
    return std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) { return finding.kind == kind; });
}

void judgeRecordsAndVerdict(const Profile& profile, const ProfileFacts& facts, std::vector<BrokenRule>& broken)
{
    if (profile.tracks && !within(facts.tracks, *profile.tracks))
        broken.push_back({.rule = ProfileRule::tracks, .value = facts.tracks});
    for (const RecordName& record : profile.requiredRecords) {
        // CTEI is checked against its own count; any other required name is checked against the
        // count of extension track records.
        const bool extensionInfo = record == RecordName{'C', 'T', 'E', 'I', '\0'};
        if ((extensionInfo ? facts.extensionInfoRecords : facts.extensionTrackRecords) == 0)
            broken.push_back({.rule = ProfileRule::requiredRecords, .record = record});
    }
    if (profile.unknownRecords == false && facts.unknownRecords)
        broken.push_back({.rule = ProfileRule::unknownRecords});
    if (profile.verdicts && !contains(*profile.verdicts, facts.verdict))
        broken.push_back({.rule = ProfileRule::verdicts, .verdict = facts.verdict});
    if (profile.zeroPadding == false && facts.zeroPadding)
        broken.push_back({.rule = ProfileRule::zeroPadding});
    // An unknown size breaks no rule.
    if (profile.fileSize && facts.size && !within(*facts.size, *profile.fileSize))
        broken.push_back({.rule = ProfileRule::fileSize, .value = *facts.size});
}

// The range INFO declares, or else the one the recorded tracks span.
std::optional<std::array<std::uint64_t, 4>> rangeOf(const DiskFacts& disk)
{
    if (disk.declared)
        return std::array<std::uint64_t, 4>{disk.declared->minCylinder, disk.declared->maxCylinder,
                                            disk.declared->minHead, disk.declared->maxHead};
    // Stays empty if no track was recorded, which judgeRanges takes as a broken range rule.
    std::optional<std::array<std::uint64_t, 4>> span;
    for (const TrackFacts& track : disk.tracks) {
        if (track.state == TrackState::missing)
            continue;
        const std::uint64_t cylinder = track.id.cylinder, head = track.id.head;
        if (!span) {
            // The first recorded track sets both ends and later ones only widen them: cylinder 0
            // head 1, then cylinder 3 head 0, give 0, 3, 0, 1.
            span = std::array<std::uint64_t, 4>{cylinder, cylinder, head, head};
            continue;
        }
        auto& [firstCylinder, lastCylinder, firstHead, lastHead] = *span;
        firstCylinder = std::min(firstCylinder, cylinder);
        lastCylinder = std::max(lastCylinder, cylinder);
        firstHead = std::min(firstHead, head);
        lastHead = std::max(lastHead, head);
    }
    return span;
}

}  // namespace

std::optional<ProfileTrackState> profileStateOf(Shade shade)
{
    switch (shade) {
    case Shade::unformatted:
        return ProfileTrackState::unformatted;
    case Shade::noise:
        return ProfileTrackState::noise;
    case Shade::missing:
        return ProfileTrackState::missing;
    case Shade::fuzzy:
        return ProfileTrackState::fuzzy;
    case Shade::protection:
        return ProfileTrackState::protection;
    case Shade::intact:
    case Shade::damaged:
        break;
    }
    // Shades without a profile state end here, and judgeTracks then leaves the track out of the
    // state rule.
    return std::nullopt;
}

ProfileFacts profileFactsOf(const DiskFacts& disk)
{
    // Unknown records and zero padding are taken from the verdict's notes, which DiskModel::judge
    // fills for damaged images too but not for unreadable ones.
    ProfileFacts facts{
        .isImage = disk.isImage(),
        .range = rangeOf(disk),
        .rangeDeclared = disk.declared.has_value(),
        .tracks = disk.verdict.geometry.tracks,
        .infoRead = disk.infoRead,
        .encoder = disk.info.Encoder,
        .platforms = {disk.info.Platform[0], disk.info.Platform[1], disk.info.Platform[2], disk.info.Platform[3]},
        .extensionInfoRecords = disk.extensionInfoRecords,
        .extensionTrackRecords = disk.extensionTrackRecords,
        .unknownRecords = hasFinding(disk.verdict.notes, FindingKind::unknownRecordKinds),
        .zeroPadding = hasFinding(disk.verdict.notes, FindingKind::zeroPadding),
        .verdict = disk.verdict.verdict,
        .size = disk.verdict.size};
    facts.trackList.reserve(disk.tracks.size());
    // Missing tracks are copied as well, marked as not recorded, because the state rule needs
    // them.
    for (const TrackFacts& track : disk.tracks)
        facts.trackList.push_back({.id = track.id,
                                   .density = track.fields.DensType,
                                   .shade = track.shade(),
                                   .recorded = track.state != TrackState::missing,
                                   .outsideRange = track.outsideRange,
                                   .fuzzy = track.fuzzyFlag || track.fuzzyElements != 0});
    return facts;
}

ProfileResult judgeByProfile(const Profile& profile, const ProfileFacts& facts)
{
    // The result keeps a pointer to the profile, which therefore has to outlive it.
    ProfileResult result{.profile = &profile};
    // Returns with `judged` not set here, so an empty list of broken rules must not be read as a
    // pass without looking at that flag.
    if (!facts.isImage)
        return result;
    result.judged = true;
    judgeRanges(profile, facts, result.broken);
    judgeInfo(profile, facts, result.broken);
    judgeTracks(profile, facts, result.broken);
    judgeRecordsAndVerdict(profile, facts, result.broken);
    // The sort has to be stable: entries of one rule compare equal, and densities found in the
    // order 7, then 3, must stay in that order.
    std::stable_sort(result.broken.begin(), result.broken.end(),
                     [](const BrokenRule& a, const BrokenRule& b) { return a.rule < b.rule; });
    return result;
}

}  // namespace disklens
