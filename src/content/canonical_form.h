// The canonical form of an image's content, as schema/content_digest.md
// writes it down: what the disk holds, track by track, whatever the order of
// the records, their keys, positions and checksums. A data block's form is
// hashed as it is read, one block at a time; the image's form is the tracks
// in cylinder and head order with those digests, and its SHA-256 is the
// content digest.
#pragma once

#include "common/hashing_thread.h"
#include "common/listener.h"
#include "common/record_layouts.h"
#include "common/sha256.h"
#include "content/content_summary.h"
#include "model/disk_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace disklens {

// Writes a form big-endian into a SHA-256, staging the small fields; or
// appends it to bytes of the caller's, to compare two forms as they are.
class FormHasher {
public:
    // Into a hasher of its own, or into the pieces `thread` hashes.
    explicit FormHasher(HashingThread* thread = nullptr) : thread_(thread) {}
    explicit FormHasher(std::vector<std::uint8_t>& form) : thread_(nullptr), form_(&form) {}

    void byte(std::uint8_t value);
    void word(std::uint32_t value);
    void wide(std::uint64_t value);
    void bytes(std::span<const std::uint8_t> bytes);
    void digest(const Sha256Digest& digest) { bytes(digest); }
    // The digest of what was written; the hasher starts afresh.
    Sha256Digest finish();
    // With a thread: what was written is a piece of its own, tagged `tag`.
    void endPiece(std::size_t tag);
    // Into the caller's bytes: what is staged is appended.
    void flush();

private:
    void put(std::span<const std::uint8_t> bytes);

    HashingThread* thread_;
    std::vector<std::uint8_t>* form_ = nullptr;
    Sha256 hasher_;
    std::array<std::uint8_t, 256> staged_{};
    std::size_t used_ = 0;
};

// A word of a block descriptor that is content, by its name in the listing.
struct DescriptorField {
    const char* name;
    std::uint32_t BlockDescriptor::*word;
};

// Under encoder type 1 (the sizes form) words 2 and 3 are BlkSize and
// GapSize; otherwise word 2 is GapOfs, a place in the block, and word 3 CType.
std::span<const DescriptorField> descriptorContentFields(bool sizesForm);

// One element of a block's streams, as content.
struct ElementContent {
    StreamPart stream;
    unsigned type;  // bits 3-0 of its header; the others say how its size is written
    std::uint32_t size;
    std::optional<std::uint8_t> value;  // a gap value element's
    StreamBytes payload;                // a data element's: what of it lies inside the block
};

ElementContent contentOf(const GapElement& element);
ElementContent contentOf(const DataElement& element);

// A fuzzy element's payload is not content, unless fuzzy bytes are compared too.
bool payloadCounts(const ElementContent& element, bool fuzzyPayloads);
bool sameContent(const ElementContent& first, const ElementContent& second, bool fuzzyPayloads);

void writeDescriptorForm(FormHasher& form, const BlockDescriptor& descriptor, bool sizesForm);
void writeElementForm(FormHasher& form, const ElementContent& element, bool fuzzyPayloads);

// The version of the content digest's form, as schema/content_digest.md
// numbers it: raised when a change of the form gives an image another digest.
inline constexpr unsigned contentDigestVersion = 1;

// The content digest: every track of the model with its state, record and
// block digest; for an image the model calls damaged, also the file's own
// digest, so that a damaged image shares its digest only with its own bytes.
Sha256Digest contentDigest(const DiskFacts& disk, const ContentSummary& content, const Sha256Digest& fileDigest);

}  // namespace disklens
