// What one image's content comes to, gathered in its one reading: for every
// track the words of its track record and a digest of its data block's
// content, and where that block lies, to read it again; and what the image
// holds besides its content (its description, extension records and
// layout), as far as --diff names it. Never the image itself: memory follows
// its tracks, not its bytes.
#pragma once

#include "common/listener.h"
#include "common/record_layouts.h"
#include "common/sha256.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace disklens {

// Where a track's data block lies and how it was decoded, so that a
// difference can be described from it alone.
struct BlockLocation {
    std::uint64_t start = 0;        // its first byte
    std::uint32_t size = 0;         // BlockSize
    std::uint32_t encoderType = 0;  // of the INFO record read before it
    std::uint32_t crc = 0;          // of its bytes as read, to tell a file changed since
};

struct TrackContent {
    TrackId id{};
    ImageRecord record{};          // the last IMGE record's words
    bool blockRead = false;        // a DATA block came for that record
    std::uint64_t blocksRead = 0;  // its descriptors
    Sha256Digest blockDigest{};    // of its content (canonical_form.h); zero without a block
    BlockLocation location{};
    std::uint32_t bitSize = 0;  // its DATA record's BitSize, which is not content
};

// A word of the track record that is content, as --diff names it.
struct TrackField {
    const char* words;  // "density"
    const char* json;   // "density"
    std::uint32_t ImageRecord::*word;
};

// DensType, SigType, Size, StartPos, StartBits, DataBits, GapBits, Bits,
// BlockCnt, EncProc, Flag: in this order they enter the canonical form.
extern const std::array<TrackField, 11> trackFields;

// INFO, CTEI and CTEX: what describes the image, not the disk.
struct ImageMetadata {
    bool infoRead = false;
    InfoRecord info{};  // the last
    std::uint64_t extensionInfos = 0;
    ExtensionInfoRecord extensionInfo{};  // the last
    std::uint64_t extensionTracks = 0;
    // The first `keptExtensionTracks`, in the order of their words; the rest
    // are only summed into `otherExtensionTracks`.
    std::vector<ExtensionTrackRecord> keptTracks;
    std::uint64_t otherExtensionTracks = 0;
};

inline constexpr std::size_t keptExtensionTracks = 4096;

// How the container lays the content out, as 64-bit hashes that only say
// whether two images differ in it: a collision leaves a word out of a SAME
// line, never makes content equal.
struct ImageLayout {
    std::uint64_t recordSequence = 0;  // each record's kind and track, in file order
    std::uint64_t recordSet = 0;       // the same, in any order
    std::uint64_t dataKeys = 0;        // each track's DataID
    std::uint64_t streamLayout = 0;    // block sizes, stream offsets, size widths of element headers
    std::uint64_t fuzzyBytes = 0;      // the payloads of fuzzy elements, unless they are content
    std::uint64_t ending = 0;          // how the image ends: its padding
};

struct ContentSummary {
    std::vector<TrackContent> tracks;  // in cylinder and head order
    ImageMetadata metadata;
    ImageLayout layout;

    const TrackContent* find(const TrackId& id) const;
};

}  // namespace disklens
