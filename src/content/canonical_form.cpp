/*
 * Turns block descriptors, stream elements and whole images into one fixed run of bytes, and
 * hashes it. The write functions push tagged fields through FormHasher, whose 256-byte stage
 * empties into a caller's vector, a hashing thread or its own SHA-256. Element comparison and
 * element writing share one rule, payloadCounts, for whether a payload takes part. The order,
 * width and tag of the fields are all hashed, so changing one of them changes digests.
 */
#include "content/canonical_form.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace disklens {
namespace {

// BlkSize and GapSize are read through the members GapOfs and CType: the same words under another
// meaning. The order here is the order in the form.
constexpr std::array<DescriptorField, 7> sizesFields = {{
    {"BlkBits", &BlockDescriptor::BlkBits},
    {"GapBits", &BlockDescriptor::GapBits},
    {"BlkSize", &BlockDescriptor::GapOfs},
    {"GapSize", &BlockDescriptor::CType},
    {"EType", &BlockDescriptor::EType},
    {"Flg", &BlockDescriptor::Flg},
    {"GapVal", &BlockDescriptor::GapVal},
}};

// GapOfs is left out, so descriptors that differ only in that offset give the same form.
constexpr std::array<DescriptorField, 6> offsetsFields = {{
    {"BlkBits", &BlockDescriptor::BlkBits},
    {"GapBits", &BlockDescriptor::GapBits},
    {"CType", &BlockDescriptor::CType},
    {"EType", &BlockDescriptor::EType},
    {"Flg", &BlockDescriptor::Flg},
    {"GapVal", &BlockDescriptor::GapVal},
}};

// The tags that start each item of a block's form.
constexpr std::uint8_t sizesTag = 'S';
constexpr std::uint8_t offsetsTag = 'O';
constexpr std::uint8_t forwardGapTag = 'F';
constexpr std::uint8_t backwardGapTag = 'R';
constexpr std::uint8_t dataTag = 'D';
// A tag of its own tells that no payload length and bytes follow the size.
constexpr std::uint8_t payloadLeftOutTag = 'Z';

constexpr std::string_view formHeading = "disklens content 1\n";

}  // namespace

void FormHasher::put(std::span<const std::uint8_t> bytes)
{
    // Bytes reach hasher_ only with neither a vector nor a thread, so only then does finish() give
    // the digest of what was written.
    if (form_ != nullptr)
        form_->insert(form_->end(), bytes.begin(), bytes.end());
    else if (thread_ != nullptr)
        thread_->passed(bytes);
    else
        hasher_.update(bytes);
}

void FormHasher::flush()
{
    put({staged_.data(), used_});
    used_ = 0;
}

void FormHasher::byte(std::uint8_t value)
{
    if (used_ == staged_.size())
        flush();
    staged_[used_++] = value;
}

void FormHasher::word(std::uint32_t value)
{
    // A word is never split over two flushes: with used_ at 253 only three bytes are free, so the
    // stage empties first.
    if (staged_.size() - used_ < 4)
        flush();
    for (int shift = 24; shift >= 0; shift -= 8)
        staged_[used_++] = static_cast<std::uint8_t>(value >> shift);
}

void FormHasher::wide(std::uint64_t value)
{
    word(static_cast<std::uint32_t>(value >> 32));
    word(static_cast<std::uint32_t>(value));
}

void FormHasher::bytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= staged_.size() - used_) {
        std::memcpy(staged_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return;
    }
    // What is staged was written earlier and must go out first; the long run then goes straight to
    // put(), past the stage.
    flush();
    put(bytes);
}

Sha256Digest FormHasher::finish()
{
    flush();
    const Sha256Digest digest = hasher_.finish();
    hasher_ = Sha256();
    return digest;
}

void FormHasher::endPiece(std::size_t tag)
{
    // The staged bytes belong to this piece; left behind, they would be hashed into the next one.
    // A thread is a precondition here.
    flush();
    thread_->endPiece(tag);
}

std::span<const DescriptorField> descriptorContentFields(bool sizesForm)
{
    if (sizesForm)
        return sizesFields;
    return offsetsFields;
}

ElementContent contentOf(const GapElement& element)
{
    const StreamPart stream =
        element.direction == GapDirection::forward ? StreamPart::forwardGap : StreamPart::backwardGap;
    return {stream, element.header.type, element.size, element.value, {}};
}

ElementContent contentOf(const DataElement& element)
{
    return {StreamPart::data, element.header.type, element.size, std::nullopt, element.payload};
}

bool payloadCounts(const ElementContent& element, bool fuzzyPayloads)
{
    // False only for a data element of the fuzzy type while fuzzyPayloads is off.
    return fuzzyPayloads || element.stream != StreamPart::data || element.type != fuzzyDataType;
}

bool sameContent(const ElementContent& first, const ElementContent& second, bool fuzzyPayloads)
{
    if (first.stream != second.stream || first.type != second.type || first.size != second.size ||
        first.value != second.value)
        return false;
    // Stream and type are equal by now, so asking for the first element answers for both. The
    // lengths are compared too: payloads of 3 and 4 bytes differ even where the size fields agree.
    return !payloadCounts(first, fuzzyPayloads) ||
           std::equal(first.payload.begin(), first.payload.end(), second.payload.begin(), second.payload.end());
}

void writeDescriptorForm(FormHasher& form, const BlockDescriptor& descriptor, bool sizesForm)
{
    form.byte(sizesForm ? sizesTag : offsetsTag);
    for (const DescriptorField& field : descriptorContentFields(sizesForm))
        form.word(descriptor.*field.word);
}

void writeElementForm(FormHasher& form, const ElementContent& element, bool fuzzyPayloads)
{
    if (element.stream != StreamPart::data) {
        form.byte(element.stream == StreamPart::forwardGap ? forwardGapTag : backwardGapTag);
        form.byte(static_cast<std::uint8_t>(element.type));
        form.word(element.size);
        if (element.value)
            form.byte(*element.value);
        return;
    }
    const bool withPayload = payloadCounts(element, fuzzyPayloads);
    form.byte(withPayload ? dataTag : payloadLeftOutTag);
    form.byte(static_cast<std::uint8_t>(element.type));
    form.word(element.size);
    if (!withPayload)
        return;
    // The payload's own length is written beside the size, as the block may end before the size is
    // reached.
    form.word(static_cast<std::uint32_t>(element.payload.size()));
    form.bytes(element.payload);
}

Sha256Digest contentDigest(const DiskFacts& disk, const ContentSummary& content, const Sha256Digest& fileDigest)
{
    FormHasher form;
    form.bytes({reinterpret_cast<const std::uint8_t*>(formHeading.data()), formHeading.size()});
    form.wide(disk.tracks.size());
    for (const TrackFacts& facts : disk.tracks) {
        form.word(facts.id.cylinder);
        form.word(facts.id.head);
        form.byte(static_cast<std::uint8_t>(facts.state));
        const TrackContent* track = content.find(facts.id);
        // The flag comes before the part that may be absent: a track without a summary ends at its
        // 0, and the next track's cylinder follows.
        form.byte(track != nullptr ? 1 : 0);
        if (track == nullptr)
            continue;
        for (const TrackField& field : trackFields)
            form.word(track->record.*field.word);
        form.byte(track->blockRead ? 1 : 0);
        form.wide(track->blocksRead);
        form.digest(track->blockDigest);
    }
    form.byte(disk.damaged() ? 1 : 0);
    if (disk.damaged())
        form.digest(fileDigest);
    return form.finish();
}

}  // namespace disklens
