// The text listing: the banner, one summary line per record, the decoded
// fields, hex dumps of payloads and a "***" line for every problem, with the
// alarms on the diagnostic stream.
#pragma once

#include "common/listener.h"
#include "common/output.h"

namespace disklens {

class TextListing final : public Listener {
public:
    // Alarms go to `alarms`: the diagnostic stream, or the listing itself
    // when the two reach the same file, pipe or terminal, so that each alarm
    // stands right after the line that caused it, at no cost.
    // `listed` are the listing's options: -d, -i and -n.
    TextListing(Output& text, Output& alarms, RunOptions listed);

    // What the options list, with each descriptor converted where it stands.
    RunOptions needs() const override
    {
        RunOptions needs = listed_;
        needs.descriptorsInPlace = true;
        return needs;
    }
    bool halted() const override { return text_.failed; }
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
    void dataStreamEnd() override;
    void problem(const Problem& problem) override;
    void alarm(const Alarm& alarm) override;

private:
    // A data element's hex dump waits for the next report of its stream, so
    // that its fuzzy-bits alarm can come between its line and its dump.
    void writePendingPayload();

    Output& text_;
    Output& alarms_;
    RunOptions listed_;
    StreamBytes pendingPayload_;
    std::uint64_t pendingPosition_ = 0;
};

}  // namespace disklens
