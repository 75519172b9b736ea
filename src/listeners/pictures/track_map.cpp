/*
 * Gathers the facts of one disk image from listener calls and settles them when the image ends. A
 * record call clears what the previous record left behind, problems reported ahead of a track or
 * block wait in a pending list, and the track or block that follows takes them over. Descriptors
 * and data elements then add to the track the last DATA block named. The final call sorts the
 * tracks, fixes the window, decides each track's state and fills in the tracks INFO expects but no
 * record gave. Until then the tracks stand in recording order and their states and the disk totals
 * are not yet set.
 */
#include "listeners/pictures/track_map.h"

#include "listeners/text/listing_words.h"

#include <algorithm>
#include <string_view>

namespace disklens {
namespace {

constexpr std::uint32_t firstProtectionDensity = 3;
constexpr std::uint32_t lastProtectionDensity = 9;

// The listing's words, with where the problem lies when the words do not say it.
std::string locatedWords(const Problem& problem, std::string_view record)
{
    std::string words = problemWords(problem);
    switch (problem.kind) {
    case ProblemKind::recordChecksum:
    case ProblemKind::bodySize:
    case ProblemKind::keyTooLarge:
        return words + " (" + std::string(record) + " record @" + std::to_string(problem.position) + ")";
    case ProblemKind::blockChecksum:
        return words + " (block @" + std::to_string(problem.position) + ")";
    default:
        return words;
    }
}

// In --check's words where it has them.
std::string whyStoppedEarly(const ImageEnd& end, const std::string& stoppingProblem)
{
    // The listing's end words win; the stopping problem and the read error are fallbacks. An empty
    // result means reading was not cut short, and endImage passes exactly that on to placeTracks.
    if (std::string words = endWords(end); !words.empty())
        return words;
    if (end.reason == EndReason::damaged)
        return stoppingProblem;
    if (end.reason == EndReason::readError)
        return "a read error at " + std::to_string(end.position);
    return {};
}

// The cylinder fills the high half, so comparing two keys orders tracks by cylinder and then head,
// just as before() does. Track 1.0 (2^32) therefore sorts after 0.1 (1). The searches and the
// merge walk below depend on both orders agreeing.
std::uint64_t keyOf(const TrackId& id)
{
    return std::uint64_t{id.cylinder} << 32 | id.head;
}

bool before(const TrackFacts& left, const TrackFacts& right)
{
    return std::pair(left.id.cylinder, left.id.head) < std::pair(right.id.cylinder, right.id.head);
}

// The order of the tests is the precedence: a noise track with a problem counts as damaged, and a
// noise track without any bits read is still noise, not unformatted. The missing state is not
// given here; it is the default a track keeps when placeTracks adds it without a record.
TrackState stateOf(const TrackFacts& track)
{
    if (!track.problem.empty())
        return TrackState::damaged;
    if (track.fields.DensType == noiseDensity)
        return TrackState::noise;
    if (track.dataBitsRead + track.gapBitsRead == 0)
        return TrackState::unformatted;
    return TrackState::intact;
}

}  // namespace

const char* stateName(TrackState state)
{
    switch (state) {
    case TrackState::intact:
        return "intact";
    case TrackState::damaged:
        return "damaged";
    case TrackState::noise:
        return "noise";
    case TrackState::unformatted:
        return "unformatted";
    case TrackState::missing:
        return "missing";
    }
    return "";
}

BitCounts TrackFacts::bitCounts() const
{
    // A Size other than zero marks the form of record that carries its own counts. Otherwise the
    // sums come from the descriptors read, so they fall short when reading stopped inside the
    // block.
    if (fields.Size != 0)
        return {fields.Bits, fields.DataBits, fields.GapBits};
    return {dataBitsRead + gapBitsRead, dataBitsRead, gapBitsRead};
}

const std::string* TrackFacts::problemOf(std::size_t block) const
{
    // In block order, as the blocks were read: a search, not a scan, however many there are.
    const auto found =
        std::lower_bound(blockProblems.begin(), blockProblems.end(), block,
                         [](const BlockProblem& problem, std::size_t wanted) { return problem.block < wanted; });
    return found != blockProblems.end() && found->block == block ? &found->words : nullptr;
}

bool TrackFacts::protection() const
{
    return fields.DensType >= firstProtectionDensity && fields.DensType <= lastProtectionDensity;
}

bool DrawnWindow::holds(const TrackId& id) const
{
    // Each lower bound is tested before its subtraction, because the unsigned difference would
    // wrap for a smaller id. Comparing the difference also avoids adding first and count, which
    // could overflow near the top of the 32-bit range.
    return id.cylinder >= firstCylinder && id.cylinder - firstCylinder < cylinders && id.head >= firstHead &&
           id.head - firstHead < heads;
}

std::size_t TrackMap::TrackIndex::find(const TrackId& id, const std::deque<TrackFacts>& tracks) const
{
    const std::uint64_t key = keyOf(id);
    if (!inOrder_) {
        const auto entry = hashed_.find(key);
        return entry == hashed_.end() ? noTrack : entry->second;
    }
    // Most often a new track past all others, or the track just recorded,
    // whose block follows its record.
    if (tracks.empty() || keyOf(tracks.back().id) < key)
        return noTrack;
    if (keyOf(tracks.back().id) == key)
        return tracks.size() - 1;
    // Valid only while the tracks lie in ascending key order, which add() guarantees for as long
    // as inOrder_ is set.
    const auto found =
        std::lower_bound(tracks.begin(), tracks.end(), key,
                         [](const TrackFacts& track, std::uint64_t wanted) { return keyOf(track.id) < wanted; });
    return found != tracks.end() && keyOf(found->id) == key ? static_cast<std::size_t>(found - tracks.begin())
                                                            : noTrack;
}

void TrackMap::TrackIndex::add(const TrackId& id, const std::deque<TrackFacts>& tracks)
{
    const std::size_t place = tracks.size() - 1;
    if (inOrder_ && (place == 0 || keyOf(tracks[place - 1].id) < keyOf(id)))
        return;
    if (inOrder_) {
        inOrder_ = false;
        for (std::size_t earlier = 0; earlier < place; ++earlier)
            hashed_.emplace(keyOf(tracks[earlier].id), earlier);
    }
    hashed_.emplace(keyOf(id), place);
}

void TrackMap::TrackIndex::clear()
{
    inOrder_ = true;
    hashed_.clear();
}

void TrackMap::beginImage(const ImageStart& start)
{
    disk_.path = start.path;
}

// Problems still pending belong to a record that yielded no track or block, so they are dropped
// rather than blamed on the next one. Clearing the current track and descriptor together keeps
// later problems off the previous record's track.
void TrackMap::record(const RecordSummary& record)
{
    currentRecord_ = record.name;
    pendingProblems_.clear();
    firstProblemPending_ = false;
    currentTrack_ = noTrack;
    descriptorCurrent_ = false;
}

void TrackMap::unknownRecord(const UnknownRecord&)
{
    // An empty name matches neither IMGE nor DATA, so checksum problems reported under this record
    // are counted but not held for a track.
    currentRecord_ = {};
    pendingProblems_.clear();
    firstProblemPending_ = false;
    currentTrack_ = noTrack;
    descriptorCurrent_ = false;
}

void TrackMap::widen(std::uint32_t lowCylinder, std::uint32_t highCylinder, std::uint32_t lowHead,
                     std::uint32_t highHead)
{
    lowCylinder_ = std::min(lowCylinder_, lowCylinder);
    highCylinder_ = std::max(highCylinder_, highCylinder);
    lowHead_ = std::min(lowHead_, lowHead);
    highHead_ = std::max(highHead_, highHead);
}

void TrackMap::info(const InfoBody& info)
{
    disk_.infoRead = true;
    disk_.info = info.fields;
    disk_.encoderKnown = info.encoderKnown;
    disk_.encoder = info.encoderKnown ? info.encoder : "";
    const InfoRecord& fields = info.fields;
    // An inverted range is ignored here and again in placeTracks; it would otherwise stretch the
    // window over cylinders or heads the image does not declare. If INFO comes twice the later
    // fields replace the earlier ones, but the window still spans both ranges.
    if (fields.MinCyl <= fields.MaxCyl && fields.MinHead <= fields.MaxHead)
        widen(fields.MinCyl, fields.MaxCyl, fields.MinHead, fields.MaxHead);
}

// The first record for an id creates the entry, and a later one overwrites its fields in place, so
// an id occurs once in recorded_. Blocks and problems already gathered stay with the entry.
void TrackMap::track(const TrackImage& track)
{
    const TrackId id{track.fields.Cyl, track.fields.Head};
    std::size_t place = index_.find(id, recorded_);
    const bool added = place == noTrack;
    if (added) {
        place = recorded_.size();
        // The entry is appended before the index hears of it, because add() reads the place from
        // the deque's new size.
        recorded_.emplace_back().id = id;
        index_.add(id, recorded_);
    }
    TrackFacts& facts = recorded_[place];
    if (!added)
        addTrackProblem(facts, "a second IMGE record for this track", true);
    facts.id = id;
    widen(id.cylinder, id.cylinder, id.head, id.head);
    const ImageRecord& fields = track.fields;
    facts.fields = {fields.DensType, fields.Size, fields.StartBits, fields.DataBits,
                    fields.GapBits,  fields.Bits, fields.BlockCnt};
    facts.density = track.density;
    facts.signal = track.signal;
    facts.fuzzyFlag = track.fuzzy;
    addPendingProblems(facts);
}

void TrackMap::block(const BlockSummary& block)
{
    const std::size_t place = block.track ? index_.find(*block.track, recorded_) : noTrack;
    // An orphan block's pending problems have no track to go to. They are discarded, though
    // problem() has already counted them for the disk.
    if (place == noTrack) {
        ++disk_.orphanBlocks;
        pendingProblems_.clear();
        firstProblemPending_ = false;
        return;
    }
    TrackFacts& facts = recorded_[place];
    if (facts.blockRead) {
        // The later block stands, as the later IMGE record does.
        addTrackProblem(facts, "a second DATA block for this track (block @" + std::to_string(block.start) + ")", true);
        // The counts restart so that totals and bit sums cover one block, not both. The track's
        // problem text and its suspect flag are left alone, so the track remains damaged.
        facts.blocks.clear();
        facts.blockProblems.clear();
        facts.blocksRead = 0;
        facts.dataBitsRead = 0;
        facts.gapBitsRead = 0;
        facts.unreadBlocks = 0;
        facts.fuzzyElements = 0;
    }
    facts.blockRead = true;
    // The subtractions cannot wrap, because track() has widened the low bounds to include this id.
    // With lowest cylinder 0, cylinder 127 is kept and 128 is not. A later, lower track can still
    // push a kept one outside the final window.
    facts.blocksKept = std::uint64_t{facts.id.cylinder} - lowCylinder_ < maxDrawnCylinders &&
                       std::uint64_t{facts.id.head} - lowHead_ < maxDrawnHeads;
    if (facts.blocksKept) {
        // As many as the block has room for, whatever the record counts.
        facts.blocks.reserve(
            std::min<std::uint64_t>(block.descriptorCount, block.fields.BlockSize / sizeof(BlockDescriptor)));
    }
    addPendingProblems(facts);
    currentTrack_ = place;
    descriptorCount_ = block.descriptorCount;
}

TrackFacts* TrackMap::currentTrack()
{
    return currentTrack_ == noTrack ? nullptr : &recorded_[currentTrack_];
}

void TrackMap::descriptor(const DescriptorSummary& descriptor)
{
    TrackFacts* track = currentTrack();
    if (track == nullptr)
        return;
    ++track->blocksRead;
    track->dataBitsRead += descriptor.fields.BlkBits;
    track->gapBitsRead += descriptor.fields.GapBits;
    if (track->blocksKept)
        track->blocks.push_back(
            {descriptor.index, descriptor.fields.BlkBits, descriptor.fields.GapBits, 0, descriptor.start});
    // Set only after a track was found, which is why dataElement() and problem() may use
    // currentTrack() without a null test once this flag is true.
    descriptorCurrent_ = true;
}

void TrackMap::dataElement(const DataElement& element)
{
    if (!descriptorCurrent_ || element.header.type != fuzzyDataType)
        return;
    TrackFacts& track = *currentTrack();
    ++track.fuzzyElements;
    // The descriptor call has just pushed this element's block, so it is the last one in the list.
    if (track.blocksKept)
        ++track.blocks.back().fuzzyElements;
}

void TrackMap::problem(const Problem& problem)
{
    const std::string_view record = currentRecord_.data();
    std::string words = locatedWords(problem, record);
    // Every problem is counted, whether or not it can be tied to a track. The words are copied for
    // the first one here because the cases below may move them away.
    const bool first = disk_.problems++ == 0;
    if (first) {
        disk_.firstProblem = words;
        disk_.firstProblemPosition = problem.position;
    }
    const auto placeFirst = [&](const TrackFacts& track) {
        if (first)
            disk_.firstProblemTrack = track.id;
    };
    switch (problem.kind) {
    case ProblemKind::recordChecksum:
    case ProblemKind::keyTooLarge:
    case ProblemKind::blockChecksum:
        // They come before the track or the block they spoil.
        if (record == "IMGE" || record == "DATA") {
            pendingProblems_.emplace_back(std::move(words), true);
            firstProblemPending_ = firstProblemPending_ || first;
        }
        return;
    case ProblemKind::descriptorPastEnd:
        if (TrackFacts* track = currentTrack()) {
            // The descriptors from the failing index on count as unread: with 11 announced and a
            // failure at index 8, 3 are unread.
            track->unreadBlocks = descriptorCount_ - std::uint64_t{problem.index};
            addTrackProblem(*track, std::move(words), false);
            placeFirst(*track);
        }
        return;
    case ProblemKind::streamPastEnd:
    case ProblemKind::invalidElement:
        if (descriptorCurrent_) {
            TrackFacts& track = *currentTrack();
            // Only the first problem of a block is kept, and it is always the block just read.
            const bool firstOfBlock =
                track.blockProblems.empty() || track.blockProblems.back().block != track.blocks.size() - 1;
            // The words are copied into the block's entry before the next call moves them into the
            // track. Without kept blocks there is no block index to record, so only the track gets
            // the problem.
            if (track.blocksKept && firstOfBlock)
                track.blockProblems.push_back({track.blocks.size() - 1, words});
            addTrackProblem(track, std::move(words), false);
            placeFirst(track);
        }
        return;
    case ProblemKind::bodySize:  // the record was not decoded: nothing of it is placed
    case ProblemKind::invalidLength:
    case ProblemKind::recordPastEnd:
    case ProblemKind::blockPastEnd:
        break;
    }
    // Reached only by the kinds that break out of the switch; whyStoppedEarly() uses these words
    // when the image ended as damaged.
    if (problem.stopsListing)
        stoppingProblem_ = std::move(words);
}

void TrackMap::endImage(const ImageEnd& end)
{
    disk_.stoppedEarly = whyStoppedEarly(end, stoppingProblem_);
    if (!end.startsLikeImage)
        disk_.unreadable = end.reason == EndReason::endOfFile && end.position == 0
                               ? "not a VQD image: it is empty"
                               : "not a VQD image: it does not begin with a record header of a known kind";
    placeTracks(disk_.stoppedEarly.empty());
}

void TrackMap::addTrackProblem(TrackFacts& track, std::string words, bool wholeTrack)
{
    // The flag, once set, stays set, while only the first words are kept. A later problem can thus
    // make the whole track suspect without changing the text shown.
    track.wholeTrackSuspect = track.wholeTrackSuspect || wholeTrack;
    if (track.problem.empty())
        track.problem = std::move(words);
}

void TrackMap::addPendingProblems(TrackFacts& track)
{
    for (auto& [words, wholeTrack] : pendingProblems_)
        addTrackProblem(track, std::move(words), wholeTrack);
    pendingProblems_.clear();
    if (firstProblemPending_)
        disk_.firstProblemTrack = track.id;
    firstProblemPending_ = false;
}

void TrackMap::placeTracks(bool readToTheEnd)
{
    // Moving and sorting the tracks makes the stored places meaningless, so the index is emptied
    // first.
    index_.clear();
    std::deque<TrackFacts>& tracks = disk_.tracks;
    tracks = std::move(recorded_);
    if (!std::is_sorted(tracks.begin(), tracks.end(), before))
        std::sort(tracks.begin(), tracks.end(), before);
    disk_.recordedTracks = tracks.size();

    const bool infoRange =
        disk_.infoRead && disk_.info.MinCyl <= disk_.info.MaxCyl && disk_.info.MinHead <= disk_.info.MaxHead;
    DrawnWindow& window = disk_.window;
    // Fails when nothing widened the bounds, as the lows still hold their maximum and the highs 0;
    // the window then stays empty. The spans are computed in 64 bits because a full 32-bit range
    // has 2^32 members, which would wrap to 0. Cylinders 0 to 83 give 84, and 0 to 199 are cut to
    // 128.
    if (lowCylinder_ <= highCylinder_ && lowHead_ <= highHead_) {
        window.firstCylinder = lowCylinder_;
        window.cylinders = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{highCylinder_} - lowCylinder_ + 1, maxDrawnCylinders));
        window.firstHead = lowHead_;
        window.heads =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{highHead_} - lowHead_ + 1, maxDrawnHeads));
    }

    for (TrackFacts& track : tracks) {
        // This has to come before stateOf(), since the problem added here is what turns the track
        // into a damaged one. Noise tracks may go without a block.
        if (!track.blockRead && track.fields.BlockCnt != 0 && track.fields.DensType != noiseDensity) {
            addTrackProblem(track, readToTheEnd ? "no DATA block" : "no DATA block before reading stopped", true);
            track.unreadBlocks = track.fields.BlockCnt;
        }
        track.state = stateOf(track);
        disk_.blocks += track.blocksRead;
        disk_.damagedTracks += track.state == TrackState::damaged ? 1 : 0;
        disk_.undrawnTracks += window.holds(track.id) ? 0 : 1;
    }
    if (!infoRange)
        return;

    // The tracks INFO's range expects inside the window, but no record gave:
    // the window's places in order, beside the recorded tracks in order.
    const std::size_t recordedEnd = tracks.size();
    // Both sequences ascend, so this cursor never moves back and one pass is enough. New tracks go
    // behind recordedEnd, outside the stretch being searched.
    std::size_t next = 0;
    for (std::uint32_t cylinder = 0; cylinder < window.cylinders; ++cylinder) {
        for (std::uint32_t head = 0; head < window.heads; ++head) {
            const TrackId id{window.firstCylinder + cylinder, window.firstHead + head};
            while (next < recordedEnd && keyOf(tracks[next].id) < keyOf(id))
                ++next;
            const bool recorded = next < recordedEnd && keyOf(tracks[next].id) == keyOf(id);
            // The window can reach beyond INFO's range, because recorded tracks widen it too. With
            // INFO giving cylinders 0 to 39 and a track recorded on 41, cylinder 40 is inside the
            // window but not expected.
            const bool expected = id.cylinder >= disk_.info.MinCyl && id.cylinder <= disk_.info.MaxCyl &&
                                  id.head >= disk_.info.MinHead && id.head <= disk_.info.MaxHead;
            if (expected && !recorded)
                tracks.emplace_back().id = id;
        }
    }
    // Both parts are already sorted and share no id, so a merge restores the overall order without
    // sorting again.
    std::inplace_merge(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(recordedEnd), tracks.end(), before);
}

}  // namespace disklens
