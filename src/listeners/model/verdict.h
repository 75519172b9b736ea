// The verdict on one image, as the disk model reaches it, for every mode
// that judges: OK, NOTES (nothing lost, but things a user wants to know),
// DAMAGED (evidence that bytes are missing, changed or inconsistent) or
// UNREADABLE (not a VQD image). It is the listing's problem lines and the
// findings of the rules the records must keep.
#pragma once

#include "common/listener.h"
#include "common/sha256.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace disklens {

enum class Verdict { ok, notes, damaged, unreadable };

const char* wordOf(Verdict verdict);      // "OK", "NOTES", "DAMAGED", "UNREADABLE"
const char* jsonNameOf(Verdict verdict);  // "ok", "notes", "damaged", "unreadable"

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
    tooManyTracks,         // more track records than the model keeps
    damagedFirstHeader,    // the first record header differs from what its checksum covers
    corruptUnknownRecord,  // a record of a kind not decoded whose checksum differs
    joinedImages,          // a ZOLT record after any other, or a second INFO record
    unknownEncoder,
    fuzzyElements,
    protection,  // a density type of a copy protection
    noiseTracks,
    loopingGaps,
    unknownDensityTypes,
    unknownRecordKinds,
    unknownElementTypes,
    zeroPadding,   // zero bytes after the last record
    unreadEnd,     // the listing ends at a zero id of a stream whose end is not known
    outsideRange,  // tracks outside the declared range
    noEndFound,    // a stream of unknown size that went on past the limit of reading on
};

struct FindingKindRow {
    FindingKind kind;
    const char* jsonName;
    bool damage;  // otherwise a note
};

const FindingKindRow& findingKindOf(FindingKind kind);

struct Finding {
    FindingKind kind;
    std::string words;            // as the report shows it, e.g. "40 tracks missing: 40.0-79.1"
    std::vector<TrackId> tracks;  // the first tracks it concerns, in cylinder and head order
    std::uint64_t count = 0;      // how many tracks, blocks or bytes it concerns in all
};

// A track as every report names it: "12.0", as the listing's Track= shows it.
std::string trackName(const TrackId& track);

struct VerdictProblem {
    std::uint64_t position;
    std::string words;  // in the listing's words
    std::string json;   // its fields, as in the JSON listing: ,"problem":...
};

struct Geometry {
    // As INFO declares them; for an image without a range, as the tracks found span them.
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::uint64_t tracks = 0;  // tracks found: IMGE records of distinct cylinders and heads
    std::uint64_t blocks = 0;  // block descriptors read
};

// --check --digest: the content digest (schema/content_digest.md) and the SHA-256 of the file.
struct ImageDigests {
    Sha256Digest content;
    Sha256Digest file;
};

// The states of the tracks the pictures have room for (at most
// maxDrawnCylinders by maxDrawnHeads, from the lowest ones on), as the
// --tracks grid shows them: one symbol of its key a track, ' ' where there
// is none and none is expected; the first head's cylinders, then the next's.
struct TrackGrid {
    std::uint32_t firstCylinder = 0;
    std::uint32_t firstHead = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::string states;  // cylinders * heads symbols
};

struct ImageVerdict {
    Verdict verdict = Verdict::ok;
    std::string reason;  // UNREADABLE: why
    std::optional<std::uint64_t> size;
    Geometry geometry;
    std::uint64_t records = 0;
    std::uint64_t dataBlocks = 0;
    std::uint64_t alarms = 0;
    std::uint64_t problemCount = 0;
    std::vector<VerdictProblem> problems;  // the first `keptProblems`
    std::vector<Finding> damage;           // the rules broken
    std::vector<Finding> notes;
    std::optional<ImageDigests> digests;  // asked for, and the image could be read
    std::optional<TrackGrid> trackGrid;   // --check, for an image whose model has tracks to show
};

inline constexpr std::size_t keptProblems = 100;
// How many tracks a finding names in its words, and how many it lists for programs.
inline constexpr std::size_t tracksNamed = 8;
inline constexpr std::size_t tracksListed = 4096;

// An UNREADABLE verdict for a file that could not be read at all.
ImageVerdict unreadableVerdict(std::string reason);

}  // namespace disklens
