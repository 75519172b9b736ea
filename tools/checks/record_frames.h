// The records of an image as the record loop frames them, found from their
// headers alone: where each record, body and data block lies, and why the
// framing ends. Shared by the fuzz targets' own reading of an image and by
// the mutator that edits images record by record; it decodes no body.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vqdbuild {

constexpr std::size_t headerSize = 12;
constexpr std::size_t dataBodySize = 16;  // a DATA record of this body is followed by a data block

struct RecordFrame {
    std::array<char, 4> id;
    std::uint64_t start;      // of the header
    std::uint64_t bodySize;   // the length less the header
    std::uint64_t blockSize;  // of the data block after a DATA record; 0 when none follows
    bool hasBlock;

    std::string_view name() const { return {id.data(), id.size()}; }
    std::uint64_t bodyStart() const { return start + headerSize; }
    std::uint64_t blockStart() const { return bodyStart() + bodySize; }
    std::uint64_t end() const { return blockStart() + blockSize; }
};

enum class FrameEnd {
    endOfFile,  // right after a record
    trailing,   // fewer than 12 bytes, or a header whose id begins with a zero byte
    badLength,  // a length below 12
    pastEnd,    // a body or data block that runs past the end
};

struct RecordFraming {
    std::vector<RecordFrame> records;  // every record framed in full
    FrameEnd end = FrameEnd::endOfFile;
    std::uint64_t endOffset = 0;  // where the framing stopped: the first byte not in a record
};

std::uint32_t bigEndianWord(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Kinds the tool knows; any other id is stepped over by its length.
bool isKnownKind(std::string_view id);

RecordFraming frameRecords(std::span<const std::uint8_t> image);

}  // namespace vqdbuild
