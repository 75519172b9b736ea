// The verdict on one image, for collection checks: OK, NOTES (nothing wrong,
// but things a user wants to know), DAMAGED (evidence that bytes are missing,
// changed or inconsistent) or UNREADABLE (not a VQD image). It gathers, from
// the decoders' calls alone, the geometry, the notes and the first problems.
#pragma once

#include "common/listener.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace disklens {

enum class Verdict { ok, notes, damaged, unreadable };

const char* wordOf(Verdict verdict);      // "OK", "NOTES", "DAMAGED", "UNREADABLE"
const char* jsonNameOf(Verdict verdict);  // "ok", "notes", "damaged", "unreadable"

enum class NoteKind {
    fuzzyElements,
    protection,  // a density type of a copy protection
    noiseTracks,
    loopingGaps,
    unknownRecordKinds,
    unknownElementTypes,
    unknownDensityTypes,
    unknownEncoder,
};

struct Note {
    NoteKind kind;
    std::string words;                // as the report shows it, e.g. "fuzzy elements on track 0.1"
    std::vector<std::string> tracks;  // "cylinder.head", where it applies
};

struct VerdictProblem {
    std::uint64_t position;
    std::string words;  // in the listing's words
    std::string json;   // its fields, as in the JSON listing: ,"problem":...
};

struct Geometry {
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::uint64_t tracks = 0;
    std::uint64_t blocks = 0;  // block descriptors
};

struct ImageVerdict {
    Verdict verdict = Verdict::ok;
    std::string reason;  // UNREADABLE: why
    std::optional<std::uint64_t> size;
    Geometry geometry;
    std::uint64_t records = 0;
    std::uint64_t dataBlocks = 0;
    std::uint64_t alarms = 0;
    std::uint64_t problemCount = 0;
    std::vector<VerdictProblem> problems;  // the first `keptProblems`
    std::vector<Note> notes;
};

inline constexpr std::size_t keptProblems = 100;

class VerdictListener final : public Listener {
public:
    // Reading stops once `cancel`, when given, is set.
    explicit VerdictListener(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}

    // Every image is read as -d -i read it, and to the end, for records hidden behind a zero byte.
    RunOptions needs() const override
    {
        return {.dumpData = true, .dumpImages = true, .skipNoise = false, .lookPastTheEnd = true};
    }
    bool halted() const override { return cancel_ != nullptr && cancel_->load(); }
    void beginImage(const ImageStart& start) override;
    void record(const RecordSummary& record) override;
    void unknownRecord(const UnknownRecord& record) override;
    void info(const InfoBody& info) override;
    void track(const TrackImage& track) override;
    void block(const BlockSummary& block) override;
    void descriptor(const DescriptorSummary& descriptor) override;
    void gapElement(const GapElement& element) override;
    void gapStreamEnd(const GapStreamEnd& end) override;
    void dataElement(const DataElement& element) override;
    void problem(const Problem& problem) override;
    void alarm(const Alarm& alarm) override;
    void endImage(const ImageEnd& end) override;

    // The verdict, once the image has ended.
    ImageVerdict verdict() const;

private:
    using TrackSet = std::set<std::pair<std::uint32_t, std::uint32_t>>;
    void keepProblem(std::uint64_t position, std::string words, std::string json);
    void noteTrack(TrackSet& tracks);

    const std::atomic<bool>* cancel_;
    ImageVerdict result_;
    std::set<std::uint32_t> cylinders_;
    std::set<std::uint32_t> heads_;
    std::optional<TrackId> currentTrack_;  // of the data block being read
    TrackSet fuzzyTracks_;
    std::map<std::string, TrackSet> protectionTracks_;
    TrackSet noiseTracks_;
    std::map<std::uint32_t, TrackSet> unknownDensityTracks_;
    std::uint64_t loopingGaps_ = 0;
    TrackSet loopingTracks_;
    std::map<std::string, std::uint64_t> unknownKinds_;
    std::set<unsigned> unknownDataTypes_;
    std::set<unsigned> unknownGapTypes_;
    std::optional<std::uint32_t> unknownEncoder_;
    bool startsLikeImage_ = false;
    bool empty_ = false;
};

}  // namespace disklens
