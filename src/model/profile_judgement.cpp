#include "model/profile_judgement.h"

#include "common/vocabulary.h"

#include <algorithm>
#include <functional>
#include <map>

namespace disklens {
namespace {

bool within(std::uint64_t value, const CountRule& rule)
{
    return (!rule.min || value >= *rule.min) && (!rule.max || value <= *rule.max);
}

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

void judgeRanges(const Profile& profile, const DiskFacts& disk, std::vector<BrokenRule>& broken)
{
    const std::optional<JudgedRange> range = judgedRangeOf(disk);
    const auto judge = [&](ProfileRule rule, const std::optional<RangeRule>& wanted, bool cylinders) {
        if (!wanted)
            return;
        if (!range) {
            broken.push_back({rule});
            return;
        }
        const std::uint64_t first = cylinders ? range->firstCylinder : range->firstHead;
        const std::uint64_t last = cylinders ? range->lastCylinder : range->lastHead;
        if (!holdsRange(first, last, *wanted))
            broken.push_back({rule, first, last});
    };
    judge(ProfileRule::cylinders, profile.cylinders, true);
    judge(ProfileRule::heads, profile.heads, false);
}

void judgeInfo(const Profile& profile, const DiskFacts& disk, std::vector<BrokenRule>& broken)
{
    if (profile.encoders && (!disk.infoRead || !contains(*profile.encoders, disk.info.Encoder)))
        broken.push_back({.rule = ProfileRule::encoders, .value = disk.info.Encoder});
    if (!profile.platforms)
        return;
    for (const std::uint32_t platform : disk.info.Platform)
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
        if (place->second.tracks.size() < tracksListed)
            place->second.tracks.push_back(track);
        ++place->second.trackCount;
    }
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
    std::vector<std::uint64_t> order_;
};

bool densityBreaks(const DensityRule& rule, std::uint32_t density)
{
    return contains(rule.forbidden, density) || (rule.allowedGiven && !contains(rule.allowed, density));
}

void judgeTracks(const Profile& profile, const DiskFacts& disk, std::vector<BrokenRule>& broken)
{
    TrackRuleFinds densities, states, fuzzy;
    for (const TrackFacts& track : disk.tracks) {
        const bool inside = !track.outsideRange;
        const bool recorded = track.state != TrackState::missing;
        if (profile.densities && recorded && (inside || profile.densities->outsideRange) &&
            densityBreaks(*profile.densities, track.fields.DensType))
            densities.add(track.fields.DensType, track.id);
        if (profile.trackStates && inside && disk.declared) {
            const std::optional<ProfileTrackState> state = profileStateOf(track);
            if (state && !contains(*profile.trackStates, *state))
                states.add(static_cast<std::uint64_t>(*state), track.id);
        }
        if (profile.fuzzyElements == false && recorded && (track.fuzzyFlag || track.fuzzyElements != 0))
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

void judgeRecordsAndVerdict(const Profile& profile, const DiskFacts& disk, std::vector<BrokenRule>& broken)
{
    const ImageVerdict& verdict = disk.verdict;
    if (profile.tracks && !within(verdict.geometry.tracks, *profile.tracks))
        broken.push_back({.rule = ProfileRule::tracks, .value = verdict.geometry.tracks});
    for (const RecordName& record : profile.requiredRecords) {
        const bool extensionInfo = record == RecordName{'C', 'T', 'E', 'I', '\0'};
        if ((extensionInfo ? disk.extensionInfoRecords : disk.extensionTrackRecords) == 0)
            broken.push_back({.rule = ProfileRule::requiredRecords, .record = record});
    }
    if (profile.unknownRecords == false && hasFinding(verdict.notes, FindingKind::unknownRecordKinds))
        broken.push_back({.rule = ProfileRule::unknownRecords});
    if (profile.verdicts && !contains(*profile.verdicts, verdict.verdict))
        broken.push_back({.rule = ProfileRule::verdicts, .verdict = verdict.verdict});
    if (profile.zeroPadding == false && hasFinding(verdict.notes, FindingKind::zeroPadding))
        broken.push_back({.rule = ProfileRule::zeroPadding});
    if (profile.fileSize && verdict.size && !within(*verdict.size, *profile.fileSize))
        broken.push_back({.rule = ProfileRule::fileSize, .value = *verdict.size});
}

}  // namespace

std::optional<JudgedRange> judgedRangeOf(const DiskFacts& disk)
{
    if (disk.declared)
        return JudgedRange{disk.declared->minCylinder, disk.declared->maxCylinder, disk.declared->minHead,
                           disk.declared->maxHead};
    std::optional<JudgedRange> span;
    for (const TrackFacts& track : disk.tracks) {
        if (track.state == TrackState::missing)
            continue;
        if (!span) {
            span = JudgedRange{track.id.cylinder, track.id.cylinder, track.id.head, track.id.head};
            continue;
        }
        span->firstCylinder = std::min<std::uint64_t>(span->firstCylinder, track.id.cylinder);
        span->lastCylinder = std::max<std::uint64_t>(span->lastCylinder, track.id.cylinder);
        span->firstHead = std::min<std::uint64_t>(span->firstHead, track.id.head);
        span->lastHead = std::max<std::uint64_t>(span->lastHead, track.id.head);
    }
    return span;
}

std::optional<ProfileTrackState> profileStateOf(const TrackFacts& track)
{
    switch (track.shade()) {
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
    return std::nullopt;
}

ProfileResult judgeByProfile(const Profile& profile, const DiskFacts& disk)
{
    ProfileResult result{.profile = &profile};
    if (!disk.isImage())
        return result;
    result.judged = true;
    judgeRanges(profile, disk, result.broken);
    judgeInfo(profile, disk, result.broken);
    judgeTracks(profile, disk, result.broken);
    judgeRecordsAndVerdict(profile, disk, result.broken);
    std::stable_sort(result.broken.begin(), result.broken.end(),
                     [](const BrokenRule& a, const BrokenRule& b) { return a.rule < b.rule; });
    return result;
}

}  // namespace disklens
