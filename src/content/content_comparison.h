// Two images of one disk compared: IDENTICAL when they are the same bytes,
// SAME when they hold the same content (content_digest.md says what that
// is) and differ only in what is not content, DIFFERENT otherwise. Damage
// and track states are the disk model's: every track it calls damaged or
// missing in either image is a difference, and so is a damaged image.
#pragma once

#include "common/listener.h"
#include "content/block_views.h"
#include "content/content_summary.h"
#include "content/form_comparison.h"
#include "model/disk_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

// One image, as its one reading left it.
struct ImageSide {
    std::string_view path;  // as given, raw
    const DiskFacts& disk;
    const ContentSummary& content;
};

enum class ComparisonWord { identical, same, different };

const char* wordOf(ComparisonWord word);      // "IDENTICAL", "SAME", "DIFFERENT"
const char* jsonNameOf(ComparisonWord word);  // "identical", "same", "different"

// Which images a difference concerns.
enum class Images { first = 1, second = 2, both = 3 };

enum class DifferenceKind {
    onlyIn,           // `images`: the one with a record of the track
    missing,          // `images`: those that declare the track and have no record of it
    damaged,          // `images`, with the model's words in `reason`
    field,            // a word of the track record: `field`, `first`, `second`
    dataBlock,        // `images`: the one with a data block for the track
    blocksRead,       // how many descriptors were read: `first`, `second`
    blocks,           // the blocks differ, and reading them again did not say where
    descriptorForm,   // `block` read in the sizes form in one image, the offsets form in the other
    descriptorField,  // `block`, `field` (the listing's name), `first`, `second`
    streamLength,     // `block`, `stream`: `first` and `second` elements
    element,          // `block`, `stream`, `element`: `firstElement` against `secondElement`
    payloadByte,      // `block`, `stream`, `element`, `byte`: `first`, `second`
    blockOnlyIn,      // `block`, `images`: the first of the blocks that one image holds past the other's
};

struct Difference {
    DifferenceKind kind;
    Images images = Images::both;
    std::optional<TrackTrouble> reason{};        // damaged: of the first image (or the only one)
    std::optional<TrackTrouble> secondReason{};  // damaged in both: of the second
    const char* field = nullptr;                 // field: TrackField::json; descriptorField: its name
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t block = 0;  // the descriptor's number
    StreamPart stream = StreamPart::data;
    std::uint64_t element = 0;      // counted from 0 in its stream (or gap list)
    std::uint64_t byte = 0;         // counted from 0 in the element's payload
    ElementContent firstElement{};  // element: without their payloads
    ElementContent secondElement{};
};

struct TrackDifference {
    TrackId id;
    std::vector<Difference> differences;
    // A `blocks` difference stands in the list: reading both blocks again says where.
    bool blocksToDescribe = false;
};

// What is not content, and differs.
enum class LayoutDifference {
    recordOrder,   // the same records in another order
    otherRecords,  // records of other kinds or tracks: unknown kinds, another number of CTEX, ...
    dataKeys,      // other DataIDs
    streamLayout,  // streams at other offsets, blocks of other sizes, sizes written in other widths
    fuzzyBytes,    // fuzzy elements that hold other bytes
    ending,        // other padding after the last record
    otherBytes,    // something else outside the content: reserved words, bodies of unknown records
};

// The records that describe the image rather than its content.
enum class MetadataSubject { imageDescription, extensionDescription, trackExtensions, dataRecords };

enum class MetadataDifferenceKind {
    fields,          // `fields` of the subject's records differ
    onlyIn,          // `images`: the only one with the subject's record; `fields` are all its named fields
    recordCount,     // another number of the subject's records: `first`, `second`
    otherwiseDiffer  // the subject's records differ, in words past those kept
};

struct MetadataDifference {
    MetadataDifferenceKind kind;
    MetadataSubject subject;
    std::vector<const char*> fields{};  // the listing's field names: Stamp, VQD_File_CRC, Fix, BitSize
    Images images = Images::both;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

struct Comparison {
    ComparisonWord word = ComparisonWord::identical;
    std::uint64_t tracks = 0;                       // of both images
    std::vector<TrackDifference> trackDifferences;  // in cylinder and head order
    std::vector<MetadataDifference> metadata;       // in the order of the records
    std::vector<LayoutDifference> layout;           // for SAME: what else differs
    bool firstDamaged = false;
    bool secondDamaged = false;
};

// `identical`: the files are the same bytes. Tracks whose blocks differ
// carry a `blocks` difference, which descriptorDifference can replace once
// both blocks are read again. Blocks are told apart by `forms`, compared as
// both images were read, or else by the digests of the summaries.
Comparison compareImages(const ImageSide& first, const ImageSide& second, bool identical,
                         const FormComparison* forms = nullptr);

// The first difference between descriptor `block` of two blocks of one track, read again.
std::optional<Difference> descriptorDifference(std::uint32_t block, const BlockViews& first, const BlockViews& second,
                                               bool fuzzyPayloads);

}  // namespace disklens
