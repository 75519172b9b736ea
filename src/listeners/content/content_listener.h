// Gathers an image's content summary from the decoders' reports: the digest
// of every data block's canonical form, hashed as the block is read, each
// track's record, and the metadata and layout that are not content. It
// judges nothing: damage and track states are the disk model's.
#pragma once

#include "common/hashing_thread.h"
#include "common/listener.h"
#include "content/canonical_form.h"
#include "content/content_summary.h"
#include "content/form_comparison.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace disklens {

class ContentListener final : public Listener {
public:
    // Whether the bytes of fuzzy elements are content too (--exact).
    enum class FuzzyBytes { notContent, content };

    // Each block's form hashed into its track's digest, for the content digest.
    explicit ContentListener(FuzzyBytes fuzzyBytes, HashOn hashing = HashOn::ownThread)
        : fuzzyPayloads_(fuzzyBytes == FuzzyBytes::content), hashing_(std::in_place, hashing)
    {}
    // Each block compared with the other image's, for --diff: no digest is made.
    ContentListener(FuzzyBytes fuzzyBytes, FormComparison::Side& compared)
        : fuzzyPayloads_(fuzzyBytes == FuzzyBytes::content), compared_(&compared)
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
    // Inline, for the walk compiled for the model and this listener: a block
    // the other image had the same costs its elements no call.
    void gapElement(const GapElement& element) override
    {
        if (streamsLooked_)
            takeGapElement(element);
    }
    void dataElement(const DataElement& element) override
    {
        if (streamsLooked_)
            takeDataElement(element);
    }
    void endImage(const ImageEnd& end) override;
    // The bytes of the data block just reported, as stored, before its
    // descriptors are walked (readContent's walk hands them over): compared,
    // they may spare the walk's calls their work.
    void blockBytes(std::span<const std::uint8_t> bytes);
    // It never halts: a walk compiled for it need not ask within a block's streams.
    static constexpr bool haltsWithinStreams = false;

    // Complete once endImage has been reported.
    const ContentSummary& content() const { return summary_; }

private:
    static constexpr std::size_t noTrack = SIZE_MAX;

    void takeDigests(const std::vector<PieceDigest>& digests);
    void takeGapElement(const GapElement& element);
    void takeDataElement(const DataElement& element);
    void startRecord(std::uint64_t identity);
    void endBlock();
    void endRecord();
    void addToRecord(std::uint64_t word);

    bool fuzzyPayloads_;
    ContentSummary summary_;
    std::unordered_map<std::uint64_t, std::size_t> places_;  // of each track in summary_.tracks, by key
    std::uint32_t encoderType_ = 0;
    // The blocks' forms are hashed as pieces, each tagged with its track, or compared.
    std::optional<HashingThread> hashing_;
    FormComparison::Side* compared_ = nullptr;
    std::size_t blockTrack_ = noTrack;  // whose data block is being read
    std::uint64_t blockFuzzyElements_ = 0;
    FormHasher blockForm_{hashing_ ? &*hashing_ : nullptr};
    std::uint64_t blockLayout_ = 0;
    std::uint64_t blockFuzzyBytes_ = 0;
    std::uint32_t blockDescriptors_ = 0;
    bool bytesAwaited_ = false;   // compared, and blockBytes not yet called for the block
    bool streamsLooked_ = false;  // a block of a track is read, and its streams are not known to be the other's
    // The other image's block of the track was the same: its terms stand for this one's.
    std::optional<BlockTerms> sameAsOther_;
    bool recordOpen_ = false;
    std::uint64_t recordIdentity_ = 0;
};

}  // namespace disklens
