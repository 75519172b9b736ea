// The disk as a picture shows it: every track the image records, and every
// track its INFO range says it should have, with its blocks and its state,
// collected from the listener calls alone. The track table and the SVG map
// are both written from it.
#pragma once

#include "common/listener.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace disklens {

enum class TrackState { intact, damaged, noise, unformatted, missing };

// One lower-case word: "intact", "damaged", ...
const char* stateName(TrackState state);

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
    std::string words;
};

struct BitCounts {
    std::uint64_t bits, data, gap;
};

// The words of a track's IMGE record that the pictures show.
struct TrackRecord {
    std::uint32_t DensType;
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
    const char* density = "";
    const char* signal = "";
    bool fuzzyFlag = false;
    bool blockRead = false;        // a DATA block was given to it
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
    std::string problem;  // its first problem, in the listing's words; empty when none
    std::uint32_t fuzzyElements = 0;

    // A full-form IMGE record's bit counts; a short-form record has none, so
    // its blocks tell them.
    BitCounts bitCounts() const;
    bool protection() const;  // a protection density type
    // The first problem of block `block`'s streams, or nothing.
    const std::string* problemOf(std::size_t block) const;
};

// The cylinders and heads the picture has room for, from the lowest one on.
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

struct DiskFacts {
    std::string path;  // as given, raw
    bool infoRead = false;
    InfoRecord info{};
    bool encoderKnown = false;
    const char* encoder = "";
    // Cylinder then head order: every recorded track, and the missing ones
    // inside the window. A deque: tracks never move as more are recorded.
    std::deque<TrackFacts> tracks;
    DrawnWindow window;
    std::uint64_t recordedTracks = 0;
    std::uint64_t blocks = 0;
    std::uint64_t undrawnTracks = 0;  // recorded outside the window
    std::uint64_t orphanBlocks = 0;   // DATA blocks whose key no IMGE record gave
    std::uint64_t problems = 0;       // the listing's "***" lines
    std::string firstProblem;
    // The track the first problem lies on, when it lies on one, and where the problem is in the file.
    std::optional<TrackId> firstProblemTrack;
    std::uint64_t firstProblemPosition = 0;
    std::uint64_t damagedTracks = 0;
    std::string stoppedEarly;  // why reading ended before the end of the image; empty when it did not
    std::string unreadable;    // why the file is not a VQD image, as --check says it; empty when it is one

    bool damaged() const
    {
        return problems != 0 || damagedTracks != 0 || orphanBlocks != 0 || !stoppedEarly.empty() || !unreadable.empty();
    }
};

// The run's options for a picture: every IMGE record and every DATA block with
// its descriptors and streams, noise tracks included, and whatever hides past
// a record id of zero bytes.
constexpr RunOptions mapOptions{.dumpData = true, .dumpImages = true, .skipNoise = false, .lookPastTheEnd = true};

class TrackMap final : public Listener {
public:
    RunOptions needs() const override { return mapOptions; }
    void beginImage(const ImageStart& start) override;
    void record(const RecordSummary& record) override;
    void unknownRecord(const UnknownRecord& record) override;
    void info(const InfoBody& info) override;
    void track(const TrackImage& track) override;
    void block(const BlockSummary& block) override;
    void descriptor(const DescriptorSummary& descriptor) override;
    void dataElement(const DataElement& element) override;
    void problem(const Problem& problem) override;
    void endImage(const ImageEnd& end) override;

    // Complete once endImage has been reported.
    const DiskFacts& disk() const { return disk_; }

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

    private:
        bool inOrder_ = true;
        std::unordered_map<std::uint64_t, std::size_t> hashed_;  // cylinder << 32 | head
    };

    TrackFacts* currentTrack();
    void widen(std::uint32_t lowCylinder, std::uint32_t highCylinder, std::uint32_t lowHead, std::uint32_t highHead);
    void addTrackProblem(TrackFacts& track, std::string words, bool wholeTrack);
    void addPendingProblems(TrackFacts& track);
    void placeTracks(bool readToTheEnd);

    DiskFacts disk_;
    std::deque<TrackFacts> recorded_;  // in the order of their first IMGE record
    TrackIndex index_;
    RecordName currentRecord_{};
    std::vector<std::pair<std::string, bool>> pendingProblems_;  // of the current record, for what it yields
    bool firstProblemPending_ = false;                           // the image's first problem is among them
    std::size_t currentTrack_ = noTrack;                         // of the DATA block being read
    std::uint32_t descriptorCount_ = 0;                          // of that block
    bool descriptorCurrent_ = false;                             // its last block is the one being read
    // What the window spans so far: every valid INFO range and every track.
    // It only grows, so a track that lies outside it now always will.
    std::uint32_t lowCylinder_ = UINT32_MAX;
    std::uint32_t highCylinder_ = 0;
    std::uint32_t lowHead_ = UINT32_MAX;
    std::uint32_t highHead_ = 0;
    std::string stoppingProblem_;
};

}  // namespace disklens
