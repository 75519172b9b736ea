#include "model/disk_model.h"

#include "common/vocabulary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace disklens {
namespace {

// Hostile images can name any number of kinds: sets stop growing here.
constexpr std::size_t largestSet = 4096;

bool before(const TrackFacts& left, const TrackFacts& right)
{
    return left.id.key() < right.id.key();
}

// What a track's block told; its problems stay.
void forgetBlocks(TrackFacts& track)
{
    track.blocks.clear();
    track.blockProblems.clear();
    track.blocksRead = 0;
    track.dataBitsRead = 0;
    track.gapBitsRead = 0;
    track.unreadBlocks = 0;
    track.fuzzyElements = 0;
    track.loopingGaps = 0;
}

// Past this many elements a restarted model gives the room back: one
// hostile image must not keep megabytes for every image after it.
constexpr std::size_t roomKept = 4096;

template <typename Container>
void clearKeepingLittle(Container& container)
{
    if (container.size() > roomKept)
        Container().swap(container);
    else
        container.clear();
}

}  // namespace

void DiskFacts::clear()
{
    path.clear();
    infoRead = false;
    info = {};
    encoderKnown = false;
    declared.reset();
    clearKeepingLittle(tracks);
    window = {};
    recordedTracks = 0;
    blocks = 0;
    undrawnTracks = 0;
    problems = 0;
    firstProblem.reset();
    damagedTracks = 0;
    extensionInfoRecords = 0;
    extensionTrackRecords = 0;
    end = {EndReason::endOfFile, 0};
    stoppingProblem.reset();
    verdict = {};
}

void DiskModel::restart(const std::atomic<bool>* cancel)
{
    cancel_ = cancel != nullptr ? cancel : &neverCancelled;
    disk_.clear();
    clearKeepingLittle(recorded_);
    index_.restart();
    currentTrack_ = nullptr;
    descriptorCount_ = 0;
    descriptorCurrent_ = false;
    clearKeepingLittle(withoutBlock_);
    orphanBlocks_ = 0;
    firstOrphanAt_ = 0;
    clearKeepingLittle(secondBlocks_);
    trackRecords_ = 0;
    tooManyTracks_ = false;
    lowCylinder_ = UINT32_MAX;
    highCylinder_ = 0;
    lowHead_ = UINT32_MAX;
    highHead_ = 0;
    unknownEncoder_.reset();
    loopingGaps_ = 0;
    unknownKinds_.clear();
    corruptUnknown_.clear();
    corruptUnknownCount_ = 0;
    recordsSeen_ = 0;
    infoRecords_ = 0;
    joinedAt_.reset();
    joins_ = 0;
    zoltSeen_ = false;
    extensionInfos_ = 0;
    clearKeepingLittle(keysPastListing_);
    unknownDataTypes_.clear();
    unknownGapTypes_.clear();
}

TrackState stateOf(const TrackFacts& track)
{
    if (track.trouble)
        return TrackState::damaged;
    if (track.fields.DensType == noiseDensity)
        return TrackState::noise;
    if (track.dataBitsRead + track.gapBitsRead == 0)
        return TrackState::unformatted;
    return TrackState::intact;
}

BitCounts TrackFacts::bitCounts() const
{
    if (fields.Size != 0)
        return {fields.Bits, fields.DataBits, fields.GapBits};
    return {dataBitsRead + gapBitsRead, dataBitsRead, gapBitsRead};
}

const Problem* TrackFacts::problemOf(std::size_t block) const
{
    // In block order, as the blocks were read: a search, not a scan, however many there are.
    const auto found =
        std::lower_bound(blockProblems.begin(), blockProblems.end(), block,
                         [](const BlockProblem& problem, std::size_t wanted) { return problem.block < wanted; });
    return found != blockProblems.end() && found->block == block ? &found->problem : nullptr;
}

bool TrackFacts::protection() const
{
    return densityTypeOf(fields.DensType).protection;
}

Shade TrackFacts::shade() const
{
    switch (state) {
    case TrackState::damaged:
        return Shade::damaged;
    case TrackState::noise:
        return Shade::noise;
    case TrackState::unformatted:
        return Shade::unformatted;
    case TrackState::missing:
        return Shade::missing;
    case TrackState::intact:
        break;
    }
    if (protection())
        return Shade::protection;
    return fuzzyFlag || fuzzyElements != 0 ? Shade::fuzzy : Shade::intact;
}

bool DrawnWindow::holds(const TrackId& id) const
{
    return id.cylinder >= firstCylinder && id.cylinder - firstCylinder < cylinders && id.head >= firstHead &&
           id.head - firstHead < heads;
}

std::size_t DiskModel::TrackIndex::find(const TrackId& id, const std::deque<TrackFacts>& tracks) const
{
    const std::uint64_t key = id.key();
    if (!inOrder_) {
        const auto entry = hashed_.find(key);
        return entry == hashed_.end() ? noTrack : entry->second;
    }
    // Most often a new track past all others, or the track just recorded,
    // whose block follows its record.
    if (tracks.empty() || tracks.back().id.key() < key)
        return noTrack;
    if (tracks.back().id.key() == key)
        return tracks.size() - 1;
    const auto found =
        std::lower_bound(tracks.begin(), tracks.end(), key,
                         [](const TrackFacts& track, std::uint64_t wanted) { return track.id.key() < wanted; });
    return found != tracks.end() && found->id.key() == key ? static_cast<std::size_t>(found - tracks.begin()) : noTrack;
}

void DiskModel::TrackIndex::add(const TrackId& id, const std::deque<TrackFacts>& tracks)
{
    const std::size_t place = tracks.size() - 1;
    if (inOrder_ && (place == 0 || tracks[place - 1].id.key() < id.key()))
        return;
    if (inOrder_) {
        inOrder_ = false;
        for (std::size_t earlier = 0; earlier < place; ++earlier)
            hashed_.emplace(tracks[earlier].id.key(), earlier);
    }
    hashed_.emplace(id.key(), place);
}

void DiskModel::TrackIndex::clear()
{
    inOrder_ = true;
    hashed_.clear();
}

void DiskModel::TrackIndex::restart()
{
    inOrder_ = true;
    clearKeepingLittle(hashed_);
}

std::size_t DiskModel::placeOf(const TrackId& id)
{
    const std::size_t found = index_.find(id, recorded_);
    if (found != noTrack)
        return found;
    recorded_.emplace_back().id = id;
    index_.add(id, recorded_);
    widen(id.cylinder, id.cylinder, id.head, id.head);
    return recorded_.size() - 1;
}

void DiskModel::beginImage(const ImageStart& start)
{
    disk_.path = start.path;
    disk_.verdict.size = start.size;
}

// Every image begins with one ZOLT record and holds one INFO record: another
// of either, or a ZOLT record after any other, begins a second image.
void DiskModel::noteRecordStart(const RecordName& name, std::uint64_t start)
{
    const auto is = [&name](const char(&kind)[5]) { return std::memcmp(name.data(), kind, 5) == 0; };
    const bool secondStart = (is("ZOLT") && recordsSeen_ != 0) || (is("INFO") && infoRecords_++ != 0);
    if (secondStart && joins_++ == 0)
        joinedAt_ = start;
    zoltSeen_ = zoltSeen_ || is("ZOLT");
    if (is("CTEI"))
        ++extensionInfos_;
    ++recordsSeen_;
    currentTrack_ = nullptr;
    descriptorCurrent_ = false;
}

void DiskModel::record(const RecordSummary& record)
{
    ++disk_.verdict.records;
    noteRecordStart(record.name, record.start);
    // A byte at a time: most records are not CTEI or CTEX, and the first byte tells.
    const RecordName& name = record.name;
    if (name[0] != 'C' || name[1] != 'T' || name[2] != 'E')
        return;
    if (name[3] == 'I')
        ++disk_.extensionInfoRecords;
    else if (name[3] == 'X')
        ++disk_.extensionTrackRecords;
}

void DiskModel::unknownRecord(const UnknownRecord& record)
{
    noteRecordStart(record.name, record.start);
    if (record.computedCrc && *record.computedCrc != record.storedCrc) {
        if (corruptUnknown_.size() < 2)
            corruptUnknown_.emplace_back(record.name, record.start);
        ++corruptUnknownCount_;
        return;
    }
    if (unknownKinds_.size() < largestSet || unknownKinds_.count(record.name) != 0)
        ++unknownKinds_[record.name];
}

void DiskModel::widen(std::uint32_t lowCylinder, std::uint32_t highCylinder, std::uint32_t lowHead,
                      std::uint32_t highHead)
{
    lowCylinder_ = std::min(lowCylinder_, lowCylinder);
    highCylinder_ = std::max(highCylinder_, highCylinder);
    lowHead_ = std::min(lowHead_, lowHead);
    highHead_ = std::max(highHead_, highHead);
}

void DiskModel::info(const InfoBody& info)
{
    disk_.infoRead = true;
    disk_.info = info.fields;
    disk_.encoderKnown = info.encoderKnown;
    unknownEncoder_.reset();
    if (!info.encoderKnown)
        unknownEncoder_ = info.fields.Encoder;
    const InfoRecord& fields = info.fields;
    disk_.declared.reset();
    if (fields.MinCyl <= fields.MaxCyl && fields.MinHead <= fields.MaxHead) {
        disk_.declared = DeclaredRange{fields.MinCyl, fields.MaxCyl, fields.MinHead, fields.MaxHead};
        widen(fields.MinCyl, fields.MaxCyl, fields.MinHead, fields.MaxHead);
    }
}

// A track whose key is taken by another IMGE record, or which the image ends
// before, never gets its DATA record: a track that counts blocks has lost them.
void DiskModel::leaveWithoutBlock(std::size_t place, bool readToTheEnd)
{
    if (place == noTrack)
        return;
    TrackFacts& track = recorded_[place];
    if (track.blockRead || track.fields.BlockCnt == 0)
        return;
    withoutBlock_.push_back(place);
    addTrackTrouble(track, {readToTheEnd ? TrackTroubleKind::noDataBlock : TrackTroubleKind::noDataBlockBeforeStop},
                    true);
    track.unreadBlocks = track.fields.BlockCnt;
}

void DiskModel::track(const TrackImage& track)
{
    if (++trackRecords_ > maxTrackRecords) {
        tooManyTracks_ = true;
        return;
    }
    const TrackId id{track.fields.Cyl, track.fields.Head};
    const std::size_t place = placeOf(id);
    if (track.keyTakenFrom)
        leaveWithoutBlock(index_.find(*track.keyTakenFrom, recorded_), true);
    if (place == noTrack)
        return;
    TrackFacts& facts = recorded_[place];
    if (++facts.described == 2)
        addTrackTrouble(facts, {TrackTroubleKind::secondImageRecord}, true);
    if (facts.described > 1)
        forgetBlocks(facts);  // the later record stands, and so does the block that comes for it
    const ImageRecord& fields = track.fields;
    facts.fields = {fields.DensType, fields.SigType, fields.Size, fields.StartBits,
                    fields.DataBits, fields.GapBits, fields.Bits, fields.BlockCnt};
    facts.fuzzyFlag = track.fuzzy;
    // The later record stands: its block is the one to come.
    facts.blockRead = false;
}

void DiskModel::block(const BlockSummary& block)
{
    ++disk_.verdict.dataBlocks;
    currentTrack_ = nullptr;
    if (!block.track) {
        if (orphanBlocks_++ == 0)
            firstOrphanAt_ = block.start;
        return;
    }
    const std::size_t place = index_.find(*block.track, recorded_);
    if (place == noTrack)
        return;
    if (block.secondBlock) {
        secondBlocks_.push_back(place);
        TrackTrouble trouble{TrackTroubleKind::secondDataBlock};
        trouble.position = block.start;
        addTrackTrouble(recorded_[place], trouble, true);
    }
    TrackFacts& facts = recorded_[place];
    if (facts.blockRead)
        forgetBlocks(facts);  // the later block stands, as the later IMGE record does
    facts.blockRead = true;
    facts.blocksKept = std::uint64_t{facts.id.cylinder} - lowCylinder_ < maxDrawnCylinders &&
                       std::uint64_t{facts.id.head} - lowHead_ < maxDrawnHeads;
    if (facts.blocksKept) {
        // As many as the block has room for, whatever the record counts.
        facts.blocks.reserve(
            std::min<std::uint64_t>(block.descriptorCount, block.fields.BlockSize / sizeof(BlockDescriptor)));
    }
    // A key the block-count registry cannot hold lists no descriptors: the track's blocks are not read.
    if (block.descriptorCount < facts.fields.BlockCnt)
        facts.unreadBlocks = facts.fields.BlockCnt - block.descriptorCount;
    currentTrack_ = &facts;
    descriptorCount_ = block.descriptorCount;
}

void DiskModel::noteUnknownGapType(unsigned type)
{
    if (unknownGapTypes_.size() < largestSet)
        unknownGapTypes_.insert(type);
}

void DiskModel::noteUnknownDataType(unsigned type)
{
    if (unknownDataTypes_.size() < largestSet)
        unknownDataTypes_.insert(type);
}

void DiskModel::problem(const Problem& problem)
{
    // The listing cannot count the blocks of a key past its largest; the model reads them in full.
    if (problem.kind == ProblemKind::keyTooLarge) {
        if (const std::size_t place = problem.track ? placeOf(*problem.track) : noTrack; place != noTrack)
            keysPastListing_.push_back(place);
        return;
    }
    if (disk_.problems++ == 0)
        disk_.firstProblem = problem;
    const ProblemKindRow& kind = problemKindOf(problem.kind);
    if (kind.stopsListing)
        disk_.stoppingProblem = problem;
    if (disk_.verdict.problems.size() < keptProblems)
        disk_.verdict.problems.push_back(problem);
    const std::size_t place = problem.track ? placeOf(*problem.track) : noTrack;
    if (place == noTrack)
        return;
    TrackFacts& track = recorded_[place];
    const TrackTrouble trouble{TrackTroubleKind::problem, problem};
    switch (kind.scope) {
    case ProblemScope::record:
    case ProblemScope::block:
        addTrackTrouble(track, trouble, true);
        return;
    case ProblemScope::file:
        // A block cut by the end of the file: its DATA record came, its blocks did not.
        if (problem.kind == ProblemKind::blockPastEnd) {
            track.blockRead = true;
            track.unreadBlocks = track.fields.BlockCnt;
        }
        addTrackTrouble(track, trouble, true);
        return;
    case ProblemScope::descriptor:
        if (currentTrack_ == &track)
            track.unreadBlocks = descriptorCount_ - std::uint64_t{problem.index};
        addTrackTrouble(track, trouble, false);
        return;
    case ProblemScope::stream:
        if (descriptorCurrent_ && currentTrack_ == &track && track.blocksKept && !track.blocks.empty()) {
            // Only the first problem of a block is kept, and it is always the block just read.
            const std::size_t block = track.blocks.size() - 1;
            if (track.blockProblems.empty() || track.blockProblems.back().block != block)
                track.blockProblems.push_back({block, problem});
        }
        addTrackTrouble(track, trouble, false);
        return;
    }
}

void DiskModel::addTrackTrouble(TrackFacts& track, const TrackTrouble& trouble, bool wholeTrack)
{
    track.wholeTrackSuspect = track.wholeTrackSuspect || wholeTrack;
    if (!track.trouble)
        track.trouble = trouble;
}

void DiskModel::endImage(const ImageEnd& end)
{
    // What the image ends before never comes.
    std::vector<std::size_t> waiting;
    for (const TrackId& id : end.waitingTracks)
        waiting.push_back(index_.find(id, recorded_));
    std::sort(waiting.begin(), waiting.end());
    const bool readToTheEnd =
        end.reason != EndReason::damaged && end.reason != EndReason::readError && end.reason != EndReason::halted;
    for (const std::size_t place : waiting)
        leaveWithoutBlock(place, readToTheEnd);
    judge(end);
}

void DiskModel::placeTracks()
{
    index_.clear();
    std::deque<TrackFacts>& tracks = disk_.tracks;
    // Swapped, not moved: a model restarted for the next image keeps both deques' room.
    tracks.clear();
    tracks.swap(recorded_);
    if (!std::is_sorted(tracks.begin(), tracks.end(), before))
        std::sort(tracks.begin(), tracks.end(), before);
    disk_.recordedTracks = tracks.size();

    DrawnWindow& window = disk_.window;
    if (lowCylinder_ <= highCylinder_ && lowHead_ <= highHead_) {
        window.firstCylinder = lowCylinder_;
        window.cylinders = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{highCylinder_} - lowCylinder_ + 1, maxDrawnCylinders));
        window.firstHead = lowHead_;
        window.heads =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{highHead_} - lowHead_ + 1, maxDrawnHeads));
    }

    for (TrackFacts& track : tracks) {
        track.state = stateOf(track);
        track.outsideRange = disk_.infoRead && !(disk_.declared && disk_.declared->holds(track.id));
        disk_.blocks += track.blocksRead;
        disk_.damagedTracks += track.state == TrackState::damaged ? 1 : 0;
        disk_.undrawnTracks += window.holds(track.id) ? 0 : 1;
    }
    if (!disk_.declared)
        return;

    // The tracks INFO's range expects inside the window, but no record gave:
    // the window's places in order, beside the recorded tracks in order.
    const std::size_t recordedEnd = tracks.size();
    std::size_t next = 0;
    for (std::uint32_t cylinder = 0; cylinder < window.cylinders; ++cylinder) {
        for (std::uint32_t head = 0; head < window.heads; ++head) {
            const TrackId id{window.firstCylinder + cylinder, window.firstHead + head};
            while (next < recordedEnd && tracks[next].id.key() < id.key())
                ++next;
            const bool recorded = next < recordedEnd && tracks[next].id == id;
            if (disk_.declared->holds(id) && !recorded)
                tracks.emplace_back().id = id;
        }
    }
    std::inplace_merge(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(recordedEnd), tracks.end(), before);
}

}  // namespace disklens
