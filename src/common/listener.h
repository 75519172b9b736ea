// What the decoders report, in the order they read it. A listener turns the
// calls into output (the text listing, JSON, a verdict, a map); it never reads
// the image and never needs more than these calls. The decoders report only
// what the run's options list: a record that is not listed is not reported,
// except as an unknown kind.
#pragma once

#include "common/record_layouts.h"
#include "common/run_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace disklens {

// A record's id up to its first zero byte, terminated.
using RecordName = std::array<char, 5>;

using StreamBytes = std::span<const std::uint8_t>;

// A track, as the IMGE record that describes it names it.
struct TrackId {
    std::uint32_t cylinder;
    std::uint32_t head;

    friend bool operator==(const TrackId&, const TrackId&) = default;
    // In cylinder, then head, order.
    std::uint64_t key() const { return std::uint64_t{cylinder} << 32 | head; }
};

struct ImageStart {
    std::string_view path;              // as given, raw
    std::optional<std::uint64_t> size;  // when the image is a regular file
    RunOptions options;
};

struct RecordSummary {
    RecordName name;
    std::uint32_t length;  // header included
    std::uint32_t computedCrc;
    std::uint32_t storedCrc;
    std::uint64_t start;
    std::uint64_t end;  // just after the body (before a DATA record's block)
};

// A record of a kind this version does not decode; its body is stepped over,
// and checksummed when the listener asks for it.
struct UnknownRecord {
    RecordName name;  // bytes outside 0x20..0x7E are shown as dots
    std::uint32_t length;
    std::uint64_t start;
    std::uint32_t storedCrc;
    std::optional<std::uint32_t> computedCrc;  // when checksummed
};

// A platform's label, and whether the listing writes a blank after it.
struct PlatformLabel {
    const char* label;
    bool blankFollows;
};

struct InfoBody {
    InfoRecord fields;
    bool encoderKnown;  // false: only `fields.Encoder` was decoded
    const char* medium;
    const char* encoder;
    std::array<PlatformLabel, 4> platforms;
    // The stamp, split as the listing shows it.
    std::uint32_t year, month, day, hours, minutes, seconds, milliseconds;
};

struct TrackImage {
    ImageRecord fields;
    bool fullForm;  // Size is not 0
    const char* density;
    const char* signal;
    bool fuzzy;
    // The track that still waited for its DATA record under this record's
    // key, when it is another: the key is taken, and that track gets none.
    std::optional<TrackId> keyTakenFrom;
};

struct ExtensionTrack {
    ExtensionTrackRecord fields;
    const char* density;
};

struct BlockSummary {
    DataRecord fields;
    std::uint32_t computedCrc;
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t descriptorCount;  // as the track image counted them; 0 when none was recorded
    std::optional<TrackId> track;   // of the last IMGE record with this key, whatever the key
    bool secondBlock;               // that record's key had its block already: this one is a second
};

struct DescriptorSummary {
    std::uint32_t index;
    BlockDescriptor fields;
    bool sizesForm;  // encoder type 1: words 2 and 3 are BlkSize and GapSize
    std::uint64_t start;
    std::uint64_t end;
    std::optional<TrackId> track;  // of the block
};

enum class GapDirection { forward, backward };

struct GapStreamStart {
    std::uint32_t gapBits;
    std::uint64_t position;
};

struct GapElement {
    GapDirection direction;
    ElementHeader header;
    const char* label;
    std::uint32_t size;  // in bits
    std::optional<std::uint8_t> value;
    std::uint64_t position;        // of the header byte
    std::optional<TrackId> track;  // of the block
};

struct GapStreamEnd {
    std::uint64_t describedBits;  // twice the lengths of the elements listed
    std::uint32_t gapBits;
    bool loopingRequired;  // complete, and the elements do not fill the gap
};

struct DataStreamStart {
    std::uint32_t blkBits;
    std::uint64_t position;
};

struct DataElement {
    ElementHeader header;
    const char* label;
    std::uint32_t size;
    bool sizeInBits;         // the size is labelled in bits; the payload counts bytes all the same
    std::uint64_t position;  // of the header byte
    StreamBytes payload;     // what of it lies inside the block
    std::uint64_t payloadPosition;
    std::optional<TrackId> track;  // of the block
};

enum class ProblemKind {
    recordChecksum,     // record: stored and computed checksums differ
    bodySize,           // record: the body is not the size its kind requires
    keyTooLarge,        // an IMGE key past maxDataKey
    invalidLength,      // record: a length below 12; the listing stops
    recordPastEnd,      // record: the body runs past the end of the file; the listing stops
    blockChecksum,      // DATA block: stored and computed checksums differ
    blockPastEnd,       // DATA block: runs past the end of the file; the listing stops
    descriptorPastEnd,  // a descriptor reaches past its block
    streamPastEnd,      // an element reaches past its block
    invalidElement,     // an element header with an unsupported size width
};

enum class StreamPart { data, forwardGap, backwardGap };

// Up to 16 bytes of the image, held by value so that a problem can be kept.
struct ShownBytes {
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t count = 0;

    ShownBytes() = default;
    explicit ShownBytes(StreamBytes from) : count(static_cast<std::uint8_t>(std::min(from.size(), bytes.size())))
    {
        std::copy_n(from.begin(), count, bytes.begin());
    }
    StreamBytes view() const { return {bytes.data(), count}; }
};

// Which fields are set depends on the kind, as noted; the scope (the record,
// its track, the descriptor) is set for every kind where it is known.
// src/common/vocabulary.h says, for each kind, what it spoils and whether it
// ends the listing.
struct Problem {
    ProblemKind kind;
    std::uint64_t position;    // where the record, block, descriptor or element starts
    RecordName record{};       // the kind of the record it arose in
    std::uint64_t length{};    // invalidLength, recordPastEnd: the record's length; bodySize: the body's size;
                               // blockPastEnd: BlockSize
    std::uint32_t expected{};  // bodySize: the size the kind requires; keyTooLarge: maxDataKey
    std::uint32_t stored{};    // the checksums
    std::uint32_t computed{};
    std::uint64_t end{};             // recordPastEnd, blockPastEnd: where the file ends; descriptorPastEnd: its end
    std::uint32_t index{};           // descriptorPastEnd: the descriptor; keyTooLarge: the key
    StreamPart stream{};             // streamPastEnd (data or a gap list), invalidElement
    std::uint8_t header{};           // invalidElement
    ShownBytes bytes{};              // invalidElement: up to 16 bytes from the header on, inside the block
    std::uint64_t recordStart{};     // of the record it arose in
    std::optional<TrackId> track{};  // the track of that record, or of its data block
    std::optional<std::uint32_t> descriptor{};  // streamPastEnd, invalidElement: the block whose streams it concerns
};

enum class AlarmKind { unsupportedElement, fuzzyBits };

struct Alarm {
    AlarmKind kind;
    StreamPart stream;
    std::uint8_t header;
    std::uint64_t position;
};

// What the file's first record header says of it. Every VQD image begins
// with a record header of a kind the tool knows; one that is damaged is
// still an image when a single changed bit explains it, or when its length
// leads to the header of a known kind.
enum class FirstHeaderKind {
    none,          // the file ends, or a record id begins with a zero byte, before any header
    known,         // of a known kind, of a length of at least 12
    repaired,      // with one bit of its id or length changed back, it matches its stored checksum
    leadsToKnown,  // of another kind, and the header its length leads to is of a known kind
    unknown,       // of another kind, and nothing says it is a record of an image
    broken,        // of a known kind, with a length below 12 that no single bit explains
};

struct FirstHeader {
    FirstHeaderKind kind = FirstHeaderKind::none;
    RecordName name{};  // as read, bytes outside 0x20..0x7E shown as dots
    std::uint32_t length = 0;
    // repaired: the id and length its checksum covers
    RecordName repairedName{};
    std::uint32_t repairedLength = 0;

    bool ofAnImage() const
    {
        return kind == FirstHeaderKind::known || kind == FirstHeaderKind::repaired ||
               kind == FirstHeaderKind::leadsToKnown;
    }
};

enum class EndReason {
    endOfFile,      // at a record boundary
    partialHeader,  // the file ends inside a record header
    zeroId,         // a record id that begins with a zero byte
    damaged,        // a problem that stops the listing
    readError,
    halted,  // the listener could take no more
};

struct ImageEnd {
    EndReason reason;
    std::uint64_t position;  // partialHeader, zeroId: where that header starts; else where reading stopped
    // partialHeader, zeroId: the first nonzero byte from `position` on, which
    // the listing never reaches (after a zero id, looked for only when asked).
    std::optional<std::uint64_t> nonzeroAfter{};
    // partialHeader, zeroId: how many bytes follow the last record, when the end of the file is known.
    std::optional<std::uint64_t> trailingBytes{};
    FirstHeader firstHeader{};
    // Of a stream of unknown size: it went on past the limit of reading on
    // (mostReadOn), and its end was never seen.
    bool endNotFound = false;
    // Of such a stream: the record that went on past that limit, when reading stopped inside one.
    std::optional<std::uint64_t> unendedRecord{};
    int error = 0;  // readError: the system's number for why the read failed
    // The tracks whose key still waited for its DATA record, one for each key.
    std::vector<TrackId> waitingTracks{};
};

// The calls come in the order the decoders read the image. A payload, a
// descriptor's bytes and every other span a call hands over lie in the
// image's read window or block: they stay valid until the next read, that
// is, while the decoder reports the block they belong to, and never longer.
// A listener that keeps one for later must copy it; in debug and sanitizer
// builds every read moves the window, so a span held too long points into
// freed memory and fails loudly.
class Listener {
public:
    virtual ~Listener() = default;

    // What the listener needs read and reported: the listing's options, and
    // whether to look past a record id that begins with a zero byte.
    virtual RunOptions needs() const = 0;

    // Checked before each record, descriptor and element: once true, nothing
    // more is read or decoded.
    virtual bool halted() const { return false; }

    virtual void beginImage(const ImageStart&) {}
    virtual void record(const RecordSummary&) {}
    virtual void unknownRecord(const UnknownRecord&) {}
    virtual void info(const InfoBody&) {}
    virtual void track(const TrackImage&) {}
    virtual void extensionInfo(const ExtensionInfoRecord&) {}
    virtual void extensionTrack(const ExtensionTrack&) {}
    virtual void block(const BlockSummary&) {}
    virtual void descriptor(const DescriptorSummary&) {}
    virtual void gapStream(const GapStreamStart&) {}
    virtual void gapElement(const GapElement&) {}
    virtual void gapStreamEnd(const GapStreamEnd&) {}
    virtual void dataStream(const DataStreamStart&) {}
    virtual void dataElement(const DataElement&) {}
    virtual void dataStreamEnd() {}
    // What the listing marks with a "***" line, as the run's options read the
    // image (an unknown encoder type is no problem: it is told in `info`).
    virtual void problem(const Problem&) {}
    // An unsupported element header just before its problem; fuzzy bits just
    // after their element.
    virtual void alarm(const Alarm&) {}
    virtual void endImage(const ImageEnd&) {}
};

}  // namespace disklens
