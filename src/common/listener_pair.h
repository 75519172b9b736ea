// Two listeners on one reading of the image: every call goes to the first,
// then to the second. It reads what either needs, and stops when either can
// take no more.
#pragma once

#include "common/listener.h"

namespace disklens {

class ListenerPair final : public Listener {
public:
    ListenerPair(Listener& first, Listener& second) : first_(first), second_(second) {}

    RunOptions needs() const override
    {
        const RunOptions a = first_.needs();
        const RunOptions b = second_.needs();
        // Never a listing, which converts descriptors in place, beside a listener that reads them as stored.
        return {.dumpData = a.dumpData || b.dumpData,
                .dumpImages = a.dumpImages || b.dumpImages,
                .skipNoise = a.skipNoise && b.skipNoise,
                .lookPastTheEnd = a.lookPastTheEnd || b.lookPastTheEnd,
                .checksumEveryRecord = a.checksumEveryRecord || b.checksumEveryRecord,
                .onlyImages = a.onlyImages && b.onlyImages,
                .descriptorsInPlace = a.descriptorsInPlace || b.descriptorsInPlace,
                .everyKeyCounted = a.everyKeyCounted || b.everyKeyCounted};
    }
    bool halted() const override { return first_.halted() || second_.halted(); }

    void beginImage(const ImageStart& start) override { both(&Listener::beginImage, start); }
    void record(const RecordSummary& record) override { both(&Listener::record, record); }
    void unknownRecord(const UnknownRecord& record) override { both(&Listener::unknownRecord, record); }
    void info(const InfoBody& info) override { both(&Listener::info, info); }
    void track(const TrackImage& track) override { both(&Listener::track, track); }
    void extensionInfo(const ExtensionInfoRecord& extension) override { both(&Listener::extensionInfo, extension); }
    void extensionTrack(const ExtensionTrack& extension) override { both(&Listener::extensionTrack, extension); }
    void block(const BlockSummary& block) override { both(&Listener::block, block); }
    void descriptor(const DescriptorSummary& descriptor) override { both(&Listener::descriptor, descriptor); }
    void gapStream(const GapStreamStart& start) override { both(&Listener::gapStream, start); }
    void gapElement(const GapElement& element) override { both(&Listener::gapElement, element); }
    void gapStreamEnd(const GapStreamEnd& end) override { both(&Listener::gapStreamEnd, end); }
    void dataStream(const DataStreamStart& start) override { both(&Listener::dataStream, start); }
    void dataElement(const DataElement& element) override { both(&Listener::dataElement, element); }
    void dataStreamEnd() override
    {
        first_.dataStreamEnd();
        second_.dataStreamEnd();
    }
    void problem(const Problem& problem) override { both(&Listener::problem, problem); }
    void alarm(const Alarm& alarm) override { both(&Listener::alarm, alarm); }
    void endImage(const ImageEnd& end) override { both(&Listener::endImage, end); }

private:
    template <typename Report>
    void both(void (Listener::*call)(const Report&), const Report& report)
    {
        (first_.*call)(report);
        (second_.*call)(report);
    }

    Listener& first_;
    Listener& second_;
};

}  // namespace disklens
