// Gathers an image's content summary from the decoders' reports: the digest
// of every data block's canonical form, hashed as the block is read, each
// track's record, and the metadata and layout that are not content. It
// judges nothing: damage and track states are the disk model's.
#pragma once

#include "common/hashing_thread.h"
#include "common/listener.h"
#include "content/canonical_form.h"
#include "content/content_summary.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace disklens {

class ContentListener final : public Listener {
public:
    // Whether the bytes of fuzzy elements are content too (--exact).
    enum class FuzzyBytes { notContent, content };

    explicit ContentListener(FuzzyBytes fuzzyBytes, HashOn hashing = HashOn::ownThread)
        : fuzzyPayloads_(fuzzyBytes == FuzzyBytes::content), hashing_(hashing), blockForm_(&hashing_)
    {}

    // Everything the disk model reads.
    RunOptions needs() const override
    {
        return {.dumpData = true,
                .dumpImages = true,
                .skipNoise = false,
                .lookPastTheEnd = true,
                .onlyImages = true,
                .everyKeyCounted = true};
    }
    void record(const RecordSummary& record) override;
    void unknownRecord(const UnknownRecord& record) override;
    void info(const InfoBody& info) override;
    void track(const TrackImage& image) override;
    void extensionInfo(const ExtensionInfoRecord& extension) override;
    void extensionTrack(const ExtensionTrack& extension) override;
    void block(const BlockSummary& block) override;
    void descriptor(const DescriptorSummary& descriptor) override;
    void gapElement(const GapElement& element) override;
    void dataElement(const DataElement& element) override;
    void endImage(const ImageEnd& end) override;

    // Complete once endImage has been reported.
    const ContentSummary& content() const { return summary_; }

private:
    static constexpr std::size_t noTrack = SIZE_MAX;

    void takeDigests(const std::vector<PieceDigest>& digests);
    void startRecord(std::uint64_t identity);
    void endBlock();
    void endRecord();
    void addToRecord(std::uint64_t word);

    bool fuzzyPayloads_;
    ContentSummary summary_;
    std::unordered_map<std::uint64_t, std::size_t> places_;  // of each track in summary_.tracks, by key
    std::uint32_t encoderType_ = 0;
    // The blocks' forms are hashed as pieces, each tagged with its track.
    HashingThread hashing_;
    std::size_t blockTrack_ = noTrack;  // whose data block is being read
    std::uint64_t blockFuzzyElements_ = 0;
    FormHasher blockForm_;
    std::uint64_t blockLayout_ = 0;
    bool recordOpen_ = false;
    std::uint64_t recordIdentity_ = 0;
};

}  // namespace disklens
