// The facts the disk model finds and every report words at its edge: the
// verdict, the state of a track, the rules of the records broken and the
// notes, the trouble that damages a track, and why a file is no image. They
// hold kinds, positions, tracks, counts and values, never text: the words
// and JSON names are the vocabulary's (common/verdict_words.h).
#pragma once

#include "common/listener.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace disklens {

enum class Verdict { ok, notes, damaged, unreadable };

enum class TrackState { intact, damaged, noise, unformatted, missing };

// What a picture tells apart: a track's state, and for an intact track or
// block whether it is of a protection's density type or holds fuzzy bits.
enum class Shade { intact, fuzzy, protection, noise, unformatted, damaged, missing };

// No disk has nearly as many tracks (a floppy has a few hundred at most, and
// a benchmark image of 800 MiB this many): past this many track records an
// image is not judged and its reading stops, so that the tracks' memory is
// bounded, as the blocks' is, and a stream of endless IMGE records ends. A
// track costs the model about 350 bytes, and a comparison about 1 KiB more:
// at most 23 MB an image for a check, 90 MB for each image of --diff.
inline constexpr std::uint64_t maxTrackRecords = std::uint64_t{1} << 16;

// A cell of the track grid: no track there, a track of a shade, or a track of
// a shade this version does not know (read from a report of a later release).
struct GridCell {
    enum class Holds : std::uint8_t { noTrack, shade, unknownShade };
    Holds holds = Holds::noTrack;
    Shade shade = Shade::intact;  // Holds::shade
};

// The shades of the tracks the pictures have room for (at most
// maxDrawnCylinders by maxDrawnHeads, from the lowest ones on), as the
// --tracks grid shows them: the first head's cylinders, then the next's.
// --check reaches it from the model; the report page reads it back.
struct TrackGrid {
    std::uint32_t firstCylinder = 0;
    std::uint32_t firstHead = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::vector<GridCell> cells;  // cylinders * heads
};

// How many tracks a finding names in its words, and how many it lists for programs.
inline constexpr std::size_t tracksNamed = 8;
inline constexpr std::size_t tracksListed = 4096;

// What the verdict says beyond the listing's problem lines: a rule of the
// records broken (damage), or something worth knowing (a note).
enum class FindingKind {
    trailingBytes,         // bytes after the last record that are not all zero
    noInfo,                // no INFO record
    noDataBlock,           // an IMGE record counts blocks, its key gets no DATA record
    orphanBlock,           // a DATA record whose key no pending IMGE record gave
    secondBlock,           // a second DATA record for a track
    doubledTrack,          // two IMGE records for one cylinder and head
    missingTracks,         // tracks of the declared range with no IMGE record
    damagedFirstHeader,    // the first record header differs from what its checksum covers
    corruptUnknownRecord,  // a record of a kind not decoded whose checksum differs
    joinedImages,          // a ZOLT record after any other, or a second INFO record
    unendedRecord,         // of a stream: a record that goes on past the limit of reading on
    unknownEncoder,
    fuzzyElements,
    protection,  // a density type of a copy protection
    noiseTracks,
    loopingGaps,
    unknownDensityTypes,
    unknownRecordKinds,
    unknownElementTypes,
    zeroPadding,          // zero bytes after the last record
    unreadEnd,            // the listing ends at a zero id of a stream whose end is not known
    outsideRange,         // tracks outside the declared range
    noEndFound,           // a stream of unknown size that went on past the limit of reading on
    noLeadingZolt,        // the first record is not a ZOLT record
    secondExtensionInfo,  // more than one CTEI record
    keyPastListing,       // data keys past the largest the listing counts blocks for
};

// The first and last track of a run of tracks that follow one another.
struct TrackSpan {
    TrackId first;
    TrackId last;
};

// Which fields are set depends on the kind, as noted; `tracks` and `count`
// for every kind that concerns tracks.
struct Finding {
    FindingKind kind;
    std::vector<TrackId> tracks{};  // the first it concerns, at most tracksListed, in cylinder and head order
    // How many tracks it concerns in all; trailingBytes, zeroPadding: bytes; orphanBlock: blocks;
    // corruptUnknownRecord: records; joinedImages: images begun; secondExtensionInfo: CTEI records; else 0
    std::uint64_t count = 0;
    // trailingBytes, unreadEnd: where the last record ends; orphanBlock, corruptUnknownRecord,
    // joinedImages: where the first lies; unendedRecord: where it starts
    std::uint64_t position = 0;
    EndReason ending = EndReason::endOfFile;  // trailingBytes: a header cut short, or bytes behind a zero id
    // unknownEncoder: the encoder type; protection, unknownDensityTypes: the density type;
    // doubledTrack: how many records describe its one track; loopingGaps: how many gaps;
    // noEndFound, unendedRecord: how many MiB were read on
    std::uint64_t value = 0;
    RecordName record{};                                        // corruptUnknownRecord: the first one's kind
    std::vector<std::pair<RecordName, std::uint64_t>> kinds{};  // unknownRecordKinds: each, and how many
    std::vector<unsigned> dataTypes{};                          // unknownElementTypes
    std::vector<unsigned> gapTypes{};
    std::vector<TrackSpan> runs{};  // missingTracks: the first runs, at most tracksNamed
    std::uint64_t moreRuns = 0;     // missingTracks: the runs past those
    bool everyTrack = false;        // missingTracks: all 2^64 tracks, one more than `count` holds
    FirstHeader header{};           // damagedFirstHeader
};

// What damages a track: its first problem.
enum class TrackTroubleKind {
    problem,                // one of the listing's problems, on the track's record or block
    noDataBlock,            // it counts blocks, and no DATA record came for it
    noDataBlockBeforeStop,  // it counts blocks, and reading stopped before its DATA record
    secondImageRecord,      // a second IMGE record describes it
    secondDataBlock,        // a second DATA record came for it
};

struct TrackTrouble {
    TrackTroubleKind kind;
    Problem problem{ProblemKind::recordChecksum, 0};  // problem: which
    std::uint64_t position = 0;                       // secondDataBlock: where that block starts
};

// Why a file gets no verdict of an image.
enum class UnreadableKind {
    none,
    systemError,        // it could not be opened or read: `error` says why
    notRegularFile,     // a folder's walk found a FIFO, socket or device, or a link to one
    noImagesInFolder,   // a folder named holds no .vqd file
    emptyList,          // the list of files names no path
    emptyFile,          // it holds no byte
    noImageHeader,      // it does not begin with a record header of a known kind
    brokenFirstHeader,  // its first header is of a known kind, with a length that frames no record
    tooManyTracks,      // more than maxTrackRecords track records
};

struct Unreadable {
    UnreadableKind kind = UnreadableKind::none;
    std::error_code error{};  // systemError
    FirstHeader header{};     // brokenFirstHeader
    bool folder = false;      // what could not be read is a folder, not an image
};

// What became of an image since an earlier check, by its bytes: the same
// (`unchanged`), under no path of the earlier check (`added`), the file of a
// path that is gone (`moved`), other content, or the same content in other
// bytes (another record order, padding, metadata).
enum class ChangeKind { unchanged, added, moved, contentChanged, containerChanged };

struct ImageChange {
    ChangeKind kind = ChangeKind::unchanged;
    std::string movedFrom{};                 // moved: the earlier path's bytes
    std::optional<Verdict> verdictBefore{};  // when the earlier verdict differs
};

}  // namespace disklens
