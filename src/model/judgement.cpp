// The rules the records must keep, and the verdict they and the listing's
// problem lines give: one function a rule, each adding its finding as facts.
#include "common/image_input.h"
#include "common/vocabulary.h"
#include "model/disk_model.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

namespace disklens {
namespace {

constexpr std::size_t unknownDensitiesNoted = 16;

// A finding of the tracks it concerns: every one counted, the first listed.
Finding ofTracks(FindingKind kind, std::vector<TrackId> tracks)
{
    Finding finding{kind};
    finding.count = tracks.size();
    if (tracks.size() > tracksListed)
        tracks.resize(tracksListed);
    finding.tracks = std::move(tracks);
    return finding;
}

// The recorded tracks that `keep` picks, in cylinder and head order.
template <typename Keep>
std::vector<TrackId> tracksWhere(const std::deque<TrackFacts>& tracks, Keep keep)
{
    std::vector<TrackId> found;
    for (const TrackFacts& track : tracks)
        if (track.state != TrackState::missing && keep(track))
            found.push_back(track.id);
    return found;
}

std::vector<TrackId> tracksAt(const std::deque<TrackFacts>& recorded, const std::vector<std::size_t>& places)
{
    std::vector<TrackId> tracks;
    tracks.reserve(places.size());
    for (const std::size_t place : places)
        tracks.push_back(recorded[place].id);
    std::sort(tracks.begin(), tracks.end(), [](const TrackId& a, const TrackId& b) { return a.key() < b.key(); });
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    return tracks;
}

// The ordinals of the declared range's tracks in cylinder and head order, 0 to `last` (at most 2^64 - 1).
struct RangeOrder {
    DeclaredRange range;
    std::uint64_t heads = std::uint64_t{range.maxHead} - range.minHead + 1;
    std::uint64_t last = (std::uint64_t{range.maxCylinder} - range.minCylinder) * heads + (heads - 1);

    TrackId trackAt(std::uint64_t ordinal) const
    {
        return {static_cast<std::uint32_t>(range.minCylinder + ordinal / heads),
                static_cast<std::uint32_t>(range.minHead + ordinal % heads)};
    }
    std::uint64_t ordinalOf(const TrackId& id) const
    {
        return std::uint64_t{id.cylinder - range.minCylinder} * heads + (id.head - range.minHead);
    }
};

// Tracks the declared range holds and no record gave: counted, never
// enumerated (a range may claim billions), named by their first runs.
std::optional<Finding> missingTracks(const DiskFacts& disk)
{
    const RangeOrder order{*disk.declared};
    Finding finding{FindingKind::missingTracks};
    std::uint64_t recorded = 0;
    const auto missingRun = [&](std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t ordinal = first; ordinal <= last && finding.tracks.size() < tracksListed; ++ordinal)
            finding.tracks.push_back(order.trackAt(ordinal));
        if (finding.runs.size() == tracksNamed)
            ++finding.moreRuns;
        else
            finding.runs.push_back({order.trackAt(first), order.trackAt(last)});
    };
    std::uint64_t next = 0;  // the first ordinal not yet accounted for
    bool pastTheEnd = false;
    for (const TrackFacts& track : disk.tracks) {
        if (track.state == TrackState::missing || !order.range.holds(track.id))
            continue;
        const std::uint64_t ordinal = order.ordinalOf(track.id);
        if (ordinal > next)
            missingRun(next, ordinal - 1);
        ++recorded;
        if (ordinal == order.last)
            pastTheEnd = true;
        else
            next = ordinal + 1;
    }
    if (!pastTheEnd && (recorded == 0 || next <= order.last))
        missingRun(next, order.last);
    if (finding.runs.empty())
        return std::nullopt;
    // last + 1 tracks in all, which only overflows when none was recorded in a range of 2^64.
    finding.everyTrack = recorded == 0 && order.last == UINT64_MAX;
    finding.count = finding.everyTrack ? UINT64_MAX : order.last - recorded + 1;
    return finding;
}

Finding doubledTracks(const std::deque<TrackFacts>& tracks)
{
    Finding finding = ofTracks(FindingKind::doubledTrack,
                               tracksWhere(tracks, [](const TrackFacts& track) { return track.described > 1; }));
    if (finding.count == 1)
        finding.value = std::find_if(tracks.begin(), tracks.end(), [&](const TrackFacts& track) {
                            return track.id == finding.tracks.front();
                        })->described;
    return finding;
}

// The tracks of each protection density type, in the order of their labels,
// and of the first unknown density types.
void addDensityNotes(const std::deque<TrackFacts>& tracks, std::vector<Finding>& notes)
{
    std::map<std::string_view, std::pair<std::uint32_t, std::vector<TrackId>>> protections;
    std::map<std::uint32_t, std::vector<TrackId>> unknownDensities;
    for (const TrackFacts& track : tracks) {
        if (track.state == TrackState::missing)
            continue;
        const DensityType density = densityTypeOf(track.fields.DensType);
        if (density.protection) {
            auto& [type, concerned] = protections[density.label];
            type = track.fields.DensType;
            concerned.push_back(track.id);
        } else if (!density.known && (unknownDensities.size() < unknownDensitiesNoted ||
                                      unknownDensities.count(track.fields.DensType) != 0)) {
            unknownDensities[track.fields.DensType].push_back(track.id);
        }
    }
    for (auto& [label, protection] : protections) {
        notes.push_back(ofTracks(FindingKind::protection, std::move(protection.second)));
        notes.back().value = protection.first;
    }
    for (auto& [density, concerned] : unknownDensities) {
        notes.push_back(ofTracks(FindingKind::unknownDensityTypes, std::move(concerned)));
        notes.back().value = density;
    }
}

}  // namespace

ImageVerdict unreadableVerdict(Unreadable why)
{
    ImageVerdict verdict;
    verdict.verdict = Verdict::unreadable;
    verdict.unreadable = why;
    return verdict;
}

// Why a file whose first record header is of no image is not an image.
Unreadable DiskModel::notAnImage(const ImageEnd& end)
{
    if (end.firstHeader.kind == FirstHeaderKind::broken)
        return {UnreadableKind::brokenFirstHeader, {}, end.firstHeader};
    if (end.reason == EndReason::endOfFile && end.position == 0)
        return {UnreadableKind::emptyFile};
    return {UnreadableKind::noImageHeader};
}

// Why the image gets no verdict of an image, if it does not.
std::optional<Unreadable> DiskModel::whyNotJudged(const ImageEnd& end) const
{
    if (end.reason == EndReason::readError)
        return Unreadable{UnreadableKind::systemError, std::error_code(end.error, std::generic_category())};
    if (!end.firstHeader.ofAnImage())
        return notAnImage(end);
    if (tooManyTracks_)
        return Unreadable{UnreadableKind::tooManyTracks};
    return std::nullopt;
}

// The rules of the file as a whole: how it begins, its records of other
// kinds, what follows its last record.
void DiskModel::judgeTheFile(const ImageEnd& end, std::vector<Finding>& damage) const
{
    const FirstHeader& first = end.firstHeader;
    if (first.kind == FirstHeaderKind::repaired) {
        damage.push_back({FindingKind::damagedFirstHeader, {}, 1});
        damage.back().header = first;
    }
    // A repaired first header of another kind says it better than its checksum.
    const bool firstCorruptSaid =
        first.kind == FirstHeaderKind::repaired && !corruptUnknown_.empty() && corruptUnknown_.front().second == 0;
    if (const std::uint64_t corrupt = corruptUnknownCount_ - (firstCorruptSaid ? 1 : 0); corrupt != 0) {
        Finding finding{FindingKind::corruptUnknownRecord, {}, corrupt};
        std::tie(finding.record, finding.position) = corruptUnknown_[firstCorruptSaid ? 1 : 0];
        damage.push_back(finding);
    }
    if (end.nonzeroAfter) {
        Finding finding{FindingKind::trailingBytes, {}, end.trailingBytes.value_or(0), end.position};
        finding.ending = end.reason;
        damage.push_back(finding);
    }
    if (!disk_.infoRead)
        damage.push_back({FindingKind::noInfo});
    if (end.unendedRecord) {
        damage.push_back({FindingKind::unendedRecord, {}, 0, *end.unendedRecord});
        damage.back().value = mostReadOn >> 20;
    }
}

// The rules of the tracks and their blocks.
void DiskModel::judgeTheTracks(const std::vector<TrackId>& withoutBlock, const std::vector<TrackId>& secondBlocks,
                               std::vector<Finding>& damage) const
{
    if (!withoutBlock.empty())
        damage.push_back(ofTracks(FindingKind::noDataBlock, withoutBlock));
    if (orphanBlocks_ != 0)
        damage.push_back({FindingKind::orphanBlock, {}, orphanBlocks_, firstOrphanAt_});
    if (!secondBlocks.empty())
        damage.push_back(ofTracks(FindingKind::secondBlock, secondBlocks));
    if (Finding doubled = doubledTracks(disk_.tracks); doubled.count != 0)
        damage.push_back(std::move(doubled));
    if (disk_.declared)
        if (std::optional<Finding> missing = missingTracks(disk_))
            damage.push_back(std::move(*missing));
    if (joinedAt_)
        damage.push_back({FindingKind::joinedImages, {}, joins_, *joinedAt_});
}

// What is worth knowing.
void DiskModel::noteWhatIsWorthKnowing(const ImageEnd& end, std::vector<Finding>& notes) const
{
    const std::deque<TrackFacts>& tracks = disk_.tracks;
    if (unknownEncoder_) {
        notes.push_back({FindingKind::unknownEncoder});
        notes.back().value = *unknownEncoder_;
    }
    if (auto fuzzy = tracksWhere(tracks, [](const TrackFacts& track) { return track.fuzzyElements != 0; });
        !fuzzy.empty())
        notes.push_back(ofTracks(FindingKind::fuzzyElements, std::move(fuzzy)));
    std::vector<Finding> densities;
    addDensityNotes(tracks, densities);
    const auto unknownDensities = std::find_if(densities.begin(), densities.end(), [](const Finding& finding) {
        return finding.kind == FindingKind::unknownDensityTypes;
    });
    notes.insert(notes.end(), densities.begin(), unknownDensities);
    if (auto noise = tracksWhere(tracks, [](const TrackFacts& track) { return track.fields.DensType == noiseDensity; });
        !noise.empty())
        notes.push_back(ofTracks(FindingKind::noiseTracks, std::move(noise)));
    if (loopingGaps_ != 0) {
        notes.push_back(ofTracks(FindingKind::loopingGaps,
                                 tracksWhere(tracks, [](const TrackFacts& track) { return track.loopingGaps != 0; })));
        notes.back().value = loopingGaps_;
    }
    notes.insert(notes.end(), unknownDensities, densities.end());
    noteWhatWasNotDecoded(notes);
    noteTheEnd(end, notes);
    if (auto outside = tracksWhere(tracks, [](const TrackFacts& track) { return track.outsideRange; });
        !outside.empty())
        notes.push_back(ofTracks(FindingKind::outsideRange, std::move(outside)));
    if (end.endNotFound) {
        notes.push_back({FindingKind::noEndFound});
        notes.back().value = mostReadOn >> 20;
    }
}

// A copy that lost its first bytes may begin at a record boundary further
// on (a ZOLT record after another is two images joined, which is damage); a
// second CTEI record describes the image again.
void DiskModel::noteHowTheFileBegins(const ImageEnd& end, std::vector<Finding>& notes) const
{
    if (!zoltSeen_ && end.firstHeader.kind != FirstHeaderKind::repaired)
        notes.push_back({FindingKind::noLeadingZolt});
    if (extensionInfos_ > 1)
        notes.push_back({FindingKind::secondExtensionInfo, {}, extensionInfos_});
}

void DiskModel::noteWhatWasNotDecoded(std::vector<Finding>& notes) const
{
    if (!unknownKinds_.empty()) {
        notes.push_back({FindingKind::unknownRecordKinds});
        notes.back().kinds.assign(unknownKinds_.begin(), unknownKinds_.end());
    }
    if (!unknownDataTypes_.empty() || !unknownGapTypes_.empty()) {
        notes.push_back({FindingKind::unknownElementTypes});
        notes.back().dataTypes.assign(unknownDataTypes_.begin(), unknownDataTypes_.end());
        notes.back().gapTypes.assign(unknownGapTypes_.begin(), unknownGapTypes_.end());
    }
}

// Zero bytes after the last record: padding when the end of the file is
// known, otherwise bytes never read.
void DiskModel::noteTheEnd(const ImageEnd& end, std::vector<Finding>& notes)
{
    const bool endsInZeros =
        !end.nonzeroAfter && (end.reason == EndReason::partialHeader || end.reason == EndReason::zeroId);
    if (endsInZeros && end.trailingBytes)
        notes.push_back({FindingKind::zeroPadding, {}, *end.trailingBytes});
    else if (endsInZeros && !end.endNotFound)
        notes.push_back({FindingKind::unreadEnd, {}, 0, end.position});
}

void DiskModel::judge(const ImageEnd& end)
{
    disk_.end = end;
    // The places of tracks named during the reading, before the tracks are sorted.
    const std::vector<TrackId> withoutBlock = tracksAt(recorded_, withoutBlock_);
    const std::vector<TrackId> secondBlocks = tracksAt(recorded_, secondBlocks_);
    const std::vector<TrackId> keysPastListing = tracksAt(recorded_, keysPastListing_);
    placeTracks();

    ImageVerdict& verdict = disk_.verdict;
    verdict.problemCount = disk_.problems;
    verdict.geometry.tracks = disk_.recordedTracks;
    if (disk_.declared) {
        verdict.geometry.cylinders = std::uint64_t{disk_.declared->maxCylinder} - disk_.declared->minCylinder + 1;
        verdict.geometry.heads = std::uint64_t{disk_.declared->maxHead} - disk_.declared->minHead + 1;
    }
    // A file that could not be read whole, or holds more tracks than any disk, is judged by no mode,
    // whatever the part read showed.
    if (const std::optional<Unreadable> why = whyNotJudged(end)) {
        verdict.verdict = Verdict::unreadable;
        verdict.unreadable = *why;
        verdict.problems.clear();
        return;
    }
    judgeTheFile(end, verdict.damage);
    judgeTheTracks(withoutBlock, secondBlocks, verdict.damage);
    noteHowTheFileBegins(end, verdict.notes);
    noteWhatIsWorthKnowing(end, verdict.notes);
    if (!keysPastListing.empty())
        verdict.notes.push_back(ofTracks(FindingKind::keyPastListing, keysPastListing));
    if (verdict.problemCount > 0 || !verdict.damage.empty())
        verdict.verdict = Verdict::damaged;
    else if (!verdict.notes.empty())
        verdict.verdict = Verdict::notes;
}

}  // namespace disklens
