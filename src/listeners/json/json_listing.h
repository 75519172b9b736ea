// The JSON listing: JSON Lines, one object per line, for exactly what the
// text listing with the same options shows, in the same order; a "run"
// object first and a "summary" object last. schema/listing.schema.json
// describes every object.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace disklens {

// The version of the objects' layout, as the schema gives it.
inline constexpr unsigned jsonSchemaVersion = 4;

class JsonListing final : public Listener {
public:
    // `listed` are the listing's options: -d, -i and -n.
    JsonListing(Output& out, RunOptions listed);

    // The summary also says what the listing never reached, past a zero id.
    RunOptions needs() const override;
    bool halted() const override { return out_.failed; }
    void beginImage(const ImageStart& start) override;
    void record(const RecordSummary& record) override;
    void info(const InfoBody& info) override;
    void track(const TrackImage& track) override;
    void extensionInfo(const ExtensionInfoRecord& extension) override;
    void extensionTrack(const ExtensionTrack& extension) override;
    void block(const BlockSummary& block) override;
    void descriptor(const DescriptorSummary& descriptor) override;
    void gapStream(const GapStreamStart& stream) override;
    void gapElement(const GapElement& element) override;
    void gapStreamEnd(const GapStreamEnd& end) override;
    void dataStream(const DataStreamStart& stream) override;
    void dataElement(const DataElement& element) override;
    void problem(const Problem& problem) override;
    void alarm(const Alarm& alarm) override;
    void endImage(const ImageEnd& end) override;

private:
    Output& out_;
    RunOptions listed_;
    std::uint64_t records_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t problems_ = 0;
    std::uint64_t alarms_ = 0;
    std::string scratch_;  // a problem's words, on their way
};

// The JSON names of the listing's enumerations, shared with the other JSON outputs.
const char* jsonNameOf(ProblemKind kind);
const char* jsonNameOf(StreamPart stream);
const char* jsonNameOf(AlarmKind kind);
const char* jsonNameOf(EndReason reason);

// A problem's fields: `"problem":...,"position":...,"message":...`, what
// its kind sets, and its track; `words` are its words, as problemWords gives them.
void writeJsonProblemFields(Output& out, const Problem& problem, std::string_view words);

// `,"cyl":N,"head":N` for a known track, nothing otherwise.
void writeJsonTrack(Output& out, const std::optional<TrackId>& track);

}  // namespace disklens
