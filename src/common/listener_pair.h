// Two listeners on one reading of the image: every call goes to the first,
// then to the second. It reads what either needs, and stops when either can
// take no more. Its calls to two final classes are direct, so that a block
// walk compiled for the pair (trackdata/block_walk.h) makes no virtual call
// for a descriptor or an element.
#pragma once

#include "common/listener.h"

namespace disklens {

template <typename First, typename Second>
class ListenerPair final : public Listener {
public:
    ListenerPair(First& first, Second& second) : first_(first), second_(second) {}

    // Asked within a block's streams whether it halted when either listener
    // may halt there (each says so, as block_walk.h reads it).
    static constexpr bool haltsWithinStreams = First::haltsWithinStreams || Second::haltsWithinStreams;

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
    First& first() { return first_; }
    Second& second() { return second_; }

    void beginImage(const ImageStart& start) override
    {
        first_.beginImage(start);
        second_.beginImage(start);
    }
    void record(const RecordSummary& record) override
    {
        first_.record(record);
        second_.record(record);
    }
    void unknownRecord(const UnknownRecord& record) override
    {
        first_.unknownRecord(record);
        second_.unknownRecord(record);
    }
    void info(const InfoBody& info) override
    {
        first_.info(info);
        second_.info(info);
    }
    void track(const TrackImage& track) override
    {
        first_.track(track);
        second_.track(track);
    }
    void extensionInfo(const ExtensionInfoRecord& extension) override
    {
        first_.extensionInfo(extension);
        second_.extensionInfo(extension);
    }
    void extensionTrack(const ExtensionTrack& extension) override
    {
        first_.extensionTrack(extension);
        second_.extensionTrack(extension);
    }
    void block(const BlockSummary& block) override
    {
        first_.block(block);
        second_.block(block);
    }
    void descriptor(const DescriptorSummary& descriptor) override
    {
        first_.descriptor(descriptor);
        second_.descriptor(descriptor);
    }
    void gapStream(const GapStreamStart& start) override
    {
        first_.gapStream(start);
        second_.gapStream(start);
    }
    void gapElement(const GapElement& element) override
    {
        first_.gapElement(element);
        second_.gapElement(element);
    }
    void gapStreamEnd(const GapStreamEnd& end) override
    {
        first_.gapStreamEnd(end);
        second_.gapStreamEnd(end);
    }
    void dataStream(const DataStreamStart& start) override
    {
        first_.dataStream(start);
        second_.dataStream(start);
    }
    void dataElement(const DataElement& element) override
    {
        first_.dataElement(element);
        second_.dataElement(element);
    }
    void dataStreamEnd() override
    {
        first_.dataStreamEnd();
        second_.dataStreamEnd();
    }
    void problem(const Problem& problem) override
    {
        first_.problem(problem);
        second_.problem(problem);
    }
    void alarm(const Alarm& alarm) override
    {
        first_.alarm(alarm);
        second_.alarm(alarm);
    }
    void endImage(const ImageEnd& end) override
    {
        first_.endImage(end);
        second_.endImage(end);
    }

private:
    First& first_;
    Second& second_;
};

}  // namespace disklens
