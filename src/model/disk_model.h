// The one model of the disk that every mode judges by: the tracks as the
// image declares them (INFO's range) and as it holds them (every IMGE record
// with its key, block count and density, the data block paired with it),
// the problems and where they lie, and what follows the last record,
// gathered from the listener calls alone. It decides every track's state and
// the image's verdict: --check reports the verdict, --tracks and --map draw
// the tracks, and none of them judges on its own.
#pragma once

#include "common/listener.h"
#include "common/vocabulary.h"
#include "model/verdict.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace disklens {

// Kept small: an image holds tens of thousands of blocks.
struct BlockFacts {
    std::uint32_t index;  // the descriptor's number
    std::uint32_t dataBits;
    std::uint32_t gapBits;
    std::uint32_t fuzzyElements;
    std::uint64_t position;  // of the descriptor
};

// The first problem of a block's streams.
struct BlockProblem {
    std::size_t block;  // in TrackFacts::blocks
    Problem problem;
};

struct BitCounts {
    std::uint64_t bits, data, gap;
};

// The words of a track's IMGE record that the pictures show.
struct TrackRecord {
    std::uint32_t DensType;
    std::uint32_t SigType;
    std::uint32_t Size;
    std::uint32_t StartBits;
    std::uint32_t DataBits;
    std::uint32_t GapBits;
    std::uint32_t Bits;
    std::uint32_t BlockCnt;
};

struct TrackFacts {
    TrackId id{};
    TrackState state = TrackState::missing;
    TrackRecord fields{};  // all zero for a missing track
    bool fuzzyFlag = false;
    std::uint32_t described = 0;   // IMGE records that describe it: more than one is damage
    bool blockRead = false;        // a DATA record was given to it
    std::uint64_t blocksRead = 0;  // its descriptors
    std::uint64_t dataBitsRead = 0;
    std::uint64_t gapBitsRead = 0;
    // The blocks one by one, for a track the pictures' window can hold; for
    // others, only the counts above.
    bool blocksKept = false;
    std::vector<BlockFacts> blocks;
    std::vector<BlockProblem> blockProblems;  // in block order
    std::uint64_t unreadBlocks = 0;           // counted by the IMGE record, never read
    // A checksum or a record of the track is wrong: none of its blocks can be trusted.
    bool wholeTrackSuspect = false;
    std::optional<TrackTrouble> trouble;  // what damages it first
    std::uint32_t fuzzyElements = 0;
    std::uint32_t loopingGaps = 0;
    bool outsideRange = false;  // INFO declares a range, and the track lies outside it

    // A full-form IMGE record's bit counts; a short-form record has none, so
    // its blocks tell them.
    BitCounts bitCounts() const;
    bool protection() const;  // a protection density type
    // What a picture shows of it: its state, or for an intact track whether
    // it is of a protection's density type or holds fuzzy bits.
    Shade shade() const;
    // The first problem of block `block`'s streams, or nothing.
    const Problem* problemOf(std::size_t block) const;
};

// The cylinders and heads the pictures have room for, from the lowest one on.
struct DrawnWindow {
    std::uint32_t firstCylinder = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t firstHead = 0;
    std::uint32_t heads = 0;

    bool holds(const TrackId& id) const;
};

// Past 128 a ring of the map would be narrower than two pixels: no floppy has
// that many cylinders, and no reader could tell them apart.
constexpr std::uint32_t maxDrawnCylinders = 128;
constexpr std::uint32_t maxDrawnHeads = 2;

// INFO's cylinder and head range, when it declares tracks.
struct DeclaredRange {
    std::uint32_t minCylinder, maxCylinder, minHead, maxHead;

    bool holds(const TrackId& id) const
    {
        return id.cylinder >= minCylinder && id.cylinder <= maxCylinder && id.head >= minHead && id.head <= maxHead;
    }
};

struct DiskFacts {
    std::string path;  // as given, raw
    bool infoRead = false;
    InfoRecord info{};
    bool encoderKnown = false;
    std::optional<DeclaredRange> declared;  // the last INFO record's range, unless it is inverted
    // Cylinder then head order: every recorded track, and the missing ones
    // inside the window. A deque: tracks never move as more are recorded.
    std::deque<TrackFacts> tracks;
    DrawnWindow window;
    std::uint64_t recordedTracks = 0;
    std::uint64_t blocks = 0;
    std::uint64_t undrawnTracks = 0;  // recorded outside the window
    std::uint64_t problems = 0;       // the listing's "***" lines
    std::optional<Problem> firstProblem;
    std::uint64_t damagedTracks = 0;
    std::uint64_t extensionInfoRecords = 0;   // CTEI
    std::uint64_t extensionTrackRecords = 0;  // CTEX
    ImageEnd end{EndReason::endOfFile, 0};    // how reading ended
    std::optional<Problem> stoppingProblem;   // the problem that ended it, when one did
    ImageVerdict verdict;                     // the one judgement every mode gives

    // As new, but for the room the containers have made.
    void clear();
    bool damaged() const { return verdict.verdict == Verdict::damaged || verdict.verdict == Verdict::unreadable; }
    // The file is a VQD image, however damaged.
    bool isImage() const { return verdict.unreadable.kind == UnreadableKind::none; }
};

class DiskModel final : public Listener {
public:
    // Reading stops once `cancel`, when given, is set.
    explicit DiskModel(const std::atomic<bool>* cancel = nullptr)
        : cancel_(cancel != nullptr ? cancel : &neverCancelled)
    {}

    // Every IMGE record and every DATA block with its descriptors and
    // streams, noise tracks included, the checksum of every record whatever
    // its kind, and whatever hides past a record id of zero bytes.
    RunOptions needs() const override
    {
        return {.dumpData = true,
                .dumpImages = true,
                .skipNoise = false,
                .lookPastTheEnd = true,
                .checksumEveryRecord = true,
                .onlyImages = true,
                .everyKeyCounted = true};
    }
    bool halted() const override { return tooManyTracks_ || cancel_->load(std::memory_order_relaxed); }
    // Cancelled from another thread, a check gains nothing by stopping within
    // a descriptor's streams: the walk compiled for the model asks before each
    // record and descriptor only.
    static constexpr bool haltsWithinStreams = false;
    void beginImage(const ImageStart& start) override;
    void record(const RecordSummary& record) override;
    void unknownRecord(const UnknownRecord& record) override;
    void info(const InfoBody& info) override;
    void track(const TrackImage& track) override;
    void block(const BlockSummary& block) override;
    // Inline, below: the walk compiled for the model calls them for every descriptor and element.
    void descriptor(const DescriptorSummary& descriptor) override;
    void gapElement(const GapElement& element) override;
    void gapStreamEnd(const GapStreamEnd& end) override;
    void dataElement(const DataElement& element) override;
    void problem(const Problem& problem) override;
    void alarm(const Alarm& alarm) override;
    void endImage(const ImageEnd& end) override;

    // Complete once endImage has been reported.
    const DiskFacts& disk() const { return disk_; }
    // The verdict, moved out once nothing more is read of disk().verdict.
    ImageVerdict takeVerdict() { return std::move(disk_.verdict); }
    // Ready for another image, as new but for the room its containers have
    // made: a job checking many small images then allocates little for each.
    void restart(const std::atomic<bool>* cancel);

private:
    static constexpr std::size_t noTrack = SIZE_MAX;

    // Where each recorded track lies. Images give their tracks in cylinder and
    // head order, and while they do, a binary search of the records finds
    // them; the first track out of order starts a hash index.
    class TrackIndex {
    public:
        std::size_t find(const TrackId& id, const std::deque<TrackFacts>& tracks) const;  // or noTrack
        void add(const TrackId& id, const std::deque<TrackFacts>& tracks);                // just appended to `tracks`
        void clear();
        void restart();  // cleared, keeping a little room

    private:
        bool inOrder_ = true;
        std::unordered_map<std::uint64_t, std::size_t> hashed_;
    };

    // The track's place among the recorded ones, added when it is new.
    std::size_t placeOf(const TrackId& id);
    // Element types this version does not know, kept to name them; rare.
    void noteUnknownGapType(unsigned type);
    void noteUnknownDataType(unsigned type);
    void widen(std::uint32_t lowCylinder, std::uint32_t highCylinder, std::uint32_t lowHead, std::uint32_t highHead);
    void addTrackTrouble(TrackFacts& track, const TrackTrouble& trouble, bool wholeTrack);
    void leaveWithoutBlock(std::size_t place, bool readToTheEnd);
    void noteRecordStart(const RecordName& name, std::uint64_t start);
    void placeTracks();
    static Unreadable notAnImage(const ImageEnd& end);
    std::optional<Unreadable> whyNotJudged(const ImageEnd& end) const;
    void judgeTheFile(const ImageEnd& end, std::vector<Finding>& damage) const;
    void judgeTheTracks(const std::vector<TrackId>& withoutBlock, const std::vector<TrackId>& secondBlocks,
                        std::vector<Finding>& damage) const;
    void noteWhatIsWorthKnowing(const ImageEnd& end, std::vector<Finding>& notes) const;
    void noteWhatWasNotDecoded(std::vector<Finding>& notes) const;
    void noteHowTheFileBegins(const ImageEnd& end, std::vector<Finding>& notes) const;
    static void noteTheEnd(const ImageEnd& end, std::vector<Finding>& notes);
    void judge(const ImageEnd& end);

    static inline const std::atomic<bool> neverCancelled{false};
    const std::atomic<bool>* cancel_;
    DiskFacts disk_;
    std::deque<TrackFacts> recorded_;  // in the order of their first IMGE record or problem
    TrackIndex index_;
    TrackFacts* currentTrack_ = nullptr;     // of the DATA block being read; tracks never move while they are read
    std::uint32_t descriptorCount_ = 0;      // of that block
    bool descriptorCurrent_ = false;         // its last block is the one being read
    std::vector<std::size_t> withoutBlock_;  // tracks whose key got no DATA record, in the order found
    std::uint64_t orphanBlocks_ = 0;
    std::uint64_t firstOrphanAt_ = 0;
    std::vector<std::size_t> secondBlocks_;  // tracks given a second DATA record
    std::uint64_t trackRecords_ = 0;         // IMGE records
    bool tooManyTracks_ = false;             // more than maxTrackRecords: the reading stops
    // What the window spans so far: every valid INFO range and every track.
    // It only grows, so a track that lies outside it now always will.
    std::uint32_t lowCylinder_ = UINT32_MAX;
    std::uint32_t highCylinder_ = 0;
    std::uint32_t lowHead_ = UINT32_MAX;
    std::uint32_t highHead_ = 0;
    std::optional<std::uint32_t> unknownEncoder_;
    std::uint64_t loopingGaps_ = 0;
    std::map<RecordName, std::uint64_t> unknownKinds_;  // whose checksums hold
    // Records of kinds not decoded whose checksums differ: the first two, and how many.
    std::vector<std::pair<RecordName, std::uint64_t>> corruptUnknown_;
    std::uint64_t corruptUnknownCount_ = 0;
    std::uint64_t recordsSeen_ = 0;  // of every kind
    std::uint64_t infoRecords_ = 0;
    // Where a second image begins: a ZOLT record after any other, or a second INFO record.
    std::optional<std::uint64_t> joinedAt_;
    std::uint64_t joins_ = 0;
    bool zoltSeen_ = false;
    std::uint64_t extensionInfos_ = 0;          // CTEI records
    std::vector<std::size_t> keysPastListing_;  // tracks whose key is past maxDataKey, in the order found
    std::set<unsigned> unknownDataTypes_;
    std::set<unsigned> unknownGapTypes_;
};

// The state of a track that records gave, from its facts.
TrackState stateOf(const TrackFacts& track);

inline void DiskModel::descriptor(const DescriptorSummary& descriptor)
{
    ++disk_.verdict.geometry.blocks;
    TrackFacts* track = currentTrack_;
    if (track == nullptr)
        return;
    ++track->blocksRead;
    track->dataBitsRead += descriptor.fields.BlkBits;
    track->gapBitsRead += descriptor.fields.GapBits;
    if (track->blocksKept)
        track->blocks.push_back(
            {descriptor.index, descriptor.fields.BlkBits, descriptor.fields.GapBits, 0, descriptor.start});
    descriptorCurrent_ = true;
}

inline void DiskModel::gapElement(const GapElement& element)
{
    if (!gapElementTypeOf(element.header.type).known)
        noteUnknownGapType(element.header.type);
}

inline void DiskModel::gapStreamEnd(const GapStreamEnd& end)
{
    if (!end.loopingRequired)
        return;
    ++loopingGaps_;
    if (currentTrack_ != nullptr)
        ++currentTrack_->loopingGaps;
}

inline void DiskModel::dataElement(const DataElement& element)
{
    if (element.header.type != fuzzyDataType) {
        if (!dataElementTypeOf(element.header.type).known)
            noteUnknownDataType(element.header.type);
        return;
    }
    TrackFacts* track = currentTrack_;
    if (!descriptorCurrent_ || track == nullptr)
        return;
    ++track->fuzzyElements;
    if (track->blocksKept)
        ++track->blocks.back().fuzzyElements;
}

inline void DiskModel::alarm(const Alarm&)
{
    ++disk_.verdict.alarms;
}

}  // namespace disklens
