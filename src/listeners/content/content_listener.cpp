#include "listeners/content/content_listener.h"

#include "common/crc32.h"
#include "model/disk_model.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace disklens {
namespace {

// splitmix64's finaliser: every bit of the input reaches every bit of the result.
constexpr std::uint64_t mixed(std::uint64_t value)
{
    // Without this addition 0 would stay 0, as shifts, xor and multiplication all keep it. The
    // arithmetic wraps modulo 2^64.
    value += 0x9e3779b97f4a7c15u;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
    return value ^ (value >> 31);
}

constexpr std::uint64_t combined(std::uint64_t seed, std::uint64_t value)
{
    // The value is mixed before the xor so that small words do not simply cancel bits of the seed.
    // The result depends on order: folding a then b differs from b then a.
    return mixed(seed ^ mixed(value));
}

std::uint64_t nameWord(const RecordName& name)
{
    // Packs the name with its first character highest: "INFO" gives 0x494E464F. The cast keeps a
    // character above 0x7F from being sign-extended over the others.
    std::uint32_t word = 0;
    for (std::size_t index = 0; index < 4; ++index)
        word = word << 8 | static_cast<unsigned char>(name[index]);
    return word;
}

// In the order of all their words.
auto wordsOf(const ExtensionTrackRecord& record)
{
    // The tuple holds references, so the record must outlive it.
    return std::tie(record.Track, record.Side, record.DensType, record.FormatId, record.Fix, record.TrkSize,
                    record.Reserved[0], record.Reserved[1]);
}

}  // namespace

void ContentListener::startRecord(std::uint64_t identity)
{
    endRecord();
    recordOpen_ = true;
    recordIdentity_ = identity;
}

void ContentListener::addToRecord(std::uint64_t word)
{
    recordIdentity_ = combined(recordIdentity_, word);
}

// In the order the blocks were read: a track's last block gives its digest.
void ContentListener::takeDigests(const std::vector<PieceDigest>& digests)
{
    for (const PieceDigest& piece : digests)
        summary_.tracks[piece.tag].blockDigest = piece.digest;
}

void ContentListener::endBlock()
{
    if (blockTrack_ == noTrack)
        return;
    blockBytes({});  // an empty block, whose descriptors were not walked
    const BlockTerms terms = sameAsOther_.value_or(
        BlockTerms{mixed(combined(summary_.tracks[blockTrack_].id.key(), blockLayout_)), blockFuzzyBytes_});
    if (hashing_) {
        blockForm_.endPiece(blockTrack_);
        takeDigests(hashing_->takeDigests());
    } else if (!sameAsOther_) {
        compared_->end(terms);
    }
    summary_.layout.streamLayout += terms.streamLayout;
    summary_.layout.fuzzyBytes += terms.fuzzyBytes;
    blockTrack_ = noTrack;
    streamsLooked_ = false;
}

// Folds the record's identity into the order and the set of records, and ends the data block it carried.
void ContentListener::endRecord()
{
    endBlock();
    if (!recordOpen_)
        return;
    ImageLayout& layout = summary_.layout;
    // Records A, B and B, A give different sequences but the same set. The set is a sum rather
    // than an xor, so two equal records do not cancel out.
    layout.recordSequence = combined(layout.recordSequence, recordIdentity_);
    layout.recordSet += mixed(recordIdentity_);
    recordOpen_ = false;
}

void ContentListener::record(const RecordSummary& record)
{
    startRecord(nameWord(record.name));
}

void ContentListener::unknownRecord(const UnknownRecord& record)
{
    startRecord(nameWord(record.name));
}

void ContentListener::info(const InfoBody& info)
{
    summary_.metadata.infoRead = true;
    summary_.metadata.info = info.fields;
    // Kept for the blocks that follow, whose location carries it; it is 0 until a description has
    // been read.
    encoderType_ = info.fields.Encoder;
}

void ContentListener::track(const TrackImage& image)
{
    const TrackId id{image.fields.Cyl, image.fields.Head};
    addToRecord(id.key());
    summary_.layout.dataKeys += mixed(combined(id.key(), image.fields.DataID));
    auto place = places_.find(id.key());
    if (place == places_.end()) {
        if (summary_.tracks.size() == maxTrackRecords)
            return;
        place = places_.emplace(id.key(), summary_.tracks.size()).first;
        summary_.tracks.emplace_back().id = id;
    }
    // The later record stands, and so does the block that comes for it.
    TrackContent& track = summary_.tracks[place->second];
    track = TrackContent{};
    track.id = id;
    track.record = image.fields;
}

void ContentListener::extensionInfo(const ExtensionInfoRecord& extension)
{
    ++summary_.metadata.extensionInfos;
    summary_.metadata.extensionInfo = extension;
}

void ContentListener::extensionTrack(const ExtensionTrack& extension)
{
    const ExtensionTrackRecord& fields = extension.fields;
    // Both words fit without overlapping: Track 3, Side 1 gives 0x0000000300000001.
    addToRecord(std::uint64_t{fields.Track} << 32 | fields.Side);
    ImageMetadata& metadata = summary_.metadata;
    ++metadata.extensionTracks;
    if (metadata.keptTracks.size() < keptExtensionTracks) {
        metadata.keptTracks.push_back(fields);
        return;
    }
    // Past the limit a record leaves only its hash, so memory stays bounded however many there
    // are.
    std::uint64_t sum = 0;
    for (std::size_t word = 0; word < sizeof fields / 4; ++word) {
        std::uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const char*>(&fields) + 4 * word, 4);
        sum = combined(sum, value);
    }
    metadata.otherExtensionTracks += mixed(sum);
}

void ContentListener::block(const BlockSummary& block)
{
    endBlock();
    // A key past maxDataKey counts no descriptors, so its block holds no content of the track.
    if (!block.track || block.fields.DataID > maxDataKey) {
        addToRecord(block.fields.DataID);
        return;
    }
    addToRecord(block.track->key());
    const auto place = places_.find(block.track->key());
    if (place == places_.end())
        return;
    TrackContent& track = summary_.tracks[place->second];
    track.blockRead = true;
    track.blocksRead = 0;
    track.location = {block.start, block.fields.BlockSize, encoderType_, block.computedCrc};
    track.bitSize = block.fields.BitSize;
    blockTrack_ = place->second;
    blockFuzzyElements_ = 0;
    blockLayout_ = mixed(block.fields.BlockSize);
    blockFuzzyBytes_ = 0;
    sameAsOther_.reset();
    blockDescriptors_ = block.descriptorCount;
    bytesAwaited_ = compared_ != nullptr;
    streamsLooked_ = true;
}

void ContentListener::blockBytes(std::span<const std::uint8_t> bytes)
{
    if (!bytesAwaited_)
        return;
    bytesAwaited_ = false;
    sameAsOther_ = compared_->begin(summary_.tracks[blockTrack_].id.key(), {bytes, blockDescriptors_, encoderType_});
}

void ContentListener::descriptor(const DescriptorSummary& descriptor)
{
    if (blockTrack_ == noTrack)
        return;
    ++summary_.tracks[blockTrack_].blocksRead;
    if (sameAsOther_)
        return;
    if (hashing_)
        writeDescriptorForm(blockForm_, descriptor.fields, descriptor.sizesForm);
    blockLayout_ = combined(blockLayout_, descriptor.fields.DataOfs);
    if (!descriptor.sizesForm)
        blockLayout_ = combined(blockLayout_, descriptor.fields.GapOfs);
}

void ContentListener::takeGapElement(const GapElement& element)
{
    if (hashing_)
        writeElementForm(blockForm_, contentOf(element), fuzzyPayloads_);
    blockLayout_ = combined(blockLayout_, element.header.value & 0xF0u);
}

void ContentListener::takeDataElement(const DataElement& element)
{
    if (hashing_)
        writeElementForm(blockForm_, contentOf(element), fuzzyPayloads_);
    blockLayout_ = combined(blockLayout_, element.header.value & 0xF0u);
    if (element.header.type == fuzzyDataType && !fuzzyPayloads_)
        blockFuzzyBytes_ += mixed(combined(combined(summary_.tracks[blockTrack_].id.key(), blockFuzzyElements_++),
                                           crc32Update(element.payload, 0)));
}

void ContentListener::endImage(const ImageEnd& end)
{
    endRecord();
    if (compared_ != nullptr)
        compared_->finish();
    if (hashing_)
        takeDigests(hashing_->finish());
    for (TrackContent& track : summary_.tracks)
        if (!track.blockRead)
            track.blockDigest = {};
    summary_.layout.ending = combined(static_cast<std::uint64_t>(end.reason), end.trailingBytes.value_or(0));
    places_.clear();
    std::sort(summary_.tracks.begin(), summary_.tracks.end(),
              [](const TrackContent& first, const TrackContent& second) { return first.id.key() < second.id.key(); });
    std::sort(summary_.metadata.keptTracks.begin(), summary_.metadata.keptTracks.end(),
              [](const ExtensionTrackRecord& first, const ExtensionTrackRecord& second) {
                  return wordsOf(first) < wordsOf(second);
              });
}

}  // namespace disklens
