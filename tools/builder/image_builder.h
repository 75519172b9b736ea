// Builds VQD images byte by byte for tests, examples and benchmarks: records
// with correct or deliberately wrong lengths and checksums, every record body,
// data blocks with their descriptors, and data and gap streams.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace vqdbuild {

using Bytes = std::vector<std::uint8_t>;

void appendWord(Bytes& bytes, std::uint32_t word);  // big-endian
void append(Bytes& bytes, const Bytes& more);
Bytes join(std::initializer_list<Bytes> pieces);
Bytes words(std::initializer_list<std::uint32_t> values);
Bytes text(std::string_view characters);
// Deterministic filler: the sector bytes of images, and patternless input for checksums and hashes.
Bytes pseudoRandom(std::size_t count, std::uint32_t seed);

// Overrides for the header fields that are otherwise computed.
struct Framing {
    std::optional<std::uint32_t> length{};  // default: 12 + the body's size
    std::optional<std::uint32_t> crc{};     // default: the correct checksum
};

Bytes record(std::string_view id, const Bytes& body, Framing framing = {});

struct Info {
    std::uint32_t Type = 1;
    std::uint32_t Encoder = 2;
    std::uint32_t EncoderRev = 1;
    std::uint32_t RelID = 0;
    std::uint32_t RelRev = 0;
    std::uint32_t Origin = 0;
    std::uint32_t MinCyl = 0;
    std::uint32_t MaxCyl = 79;
    std::uint32_t MinHead = 0;
    std::uint32_t MaxHead = 1;
    std::uint32_t Date = 0;
    std::uint32_t Time = 0;
    std::array<std::uint32_t, 4> Platform{};
    std::uint32_t DiskNum = 0;
    std::uint32_t UserId = 0;
};

struct Image {
    std::uint32_t Cyl = 0;
    std::uint32_t Head = 0;
    std::uint32_t DensType = 2;
    std::uint32_t SigType = 1;
    std::uint32_t Size = 0;
    std::uint32_t StartPos = 0;
    std::uint32_t StartBits = 0;
    std::uint32_t DataBits = 0;
    std::uint32_t GapBits = 0;
    std::uint32_t Bits = 0;
    std::uint32_t BlockCnt = 0;
    std::uint32_t EncProc = 0;
    std::uint32_t Flag = 0;
    std::uint32_t DataID = 0;
};

struct ExtensionInfo {
    std::uint32_t VQD_File_CRC = 0;
    std::uint32_t Analyzer_rev = 0;
};

struct ExtensionTrack {
    std::uint32_t Track = 0;
    std::uint32_t Side = 0;
    std::uint32_t DensType = 2;
    std::uint32_t FormatId = 0;
    std::uint32_t Fix = 0;
    std::uint32_t TrkSize = 0;
};

Bytes infoBody(const Info& info);                    // 84 bytes
Bytes imageBody(const Image& image);                 // 68 bytes
Bytes extensionInfoBody(const ExtensionInfo& ei);    // 64 bytes
Bytes extensionTrackBody(const ExtensionTrack& et);  // 32 bytes

// Stream elements. The size width (1 or 2 size bytes) goes into bits 7-5 of
// the header; `element` takes any header byte, for hostile streams.
Bytes element(std::uint8_t header, std::uint32_t size, const Bytes& payload = {});
Bytes dataElement(unsigned type, const Bytes& payload, unsigned sizeWidth = 1);
Bytes gapElement(unsigned type, std::uint32_t bits, unsigned sizeWidth = 1);
Bytes gapValue(std::uint32_t bits, std::uint8_t value, unsigned sizeWidth = 1);
// A list of elements ended by its zero byte.
Bytes stream(std::initializer_list<Bytes> elements);

struct Descriptor {
    std::uint32_t BlkBits = 0;
    std::uint32_t GapBits = 0;
    std::optional<std::uint32_t> GapOfs{};  // BlkSize under encoder type 1; default: where gapStream lands
    std::uint32_t CType = 0;                // GapSize under encoder type 1
    std::uint32_t EType = 0;
    std::uint32_t Flg = 0;
    std::uint32_t GapVal = 0;
    std::optional<std::uint32_t> DataOfs{};  // default: where dataStream lands
    Bytes gapStream{};                       // forward and/or backward lists, laid out after the descriptors
    Bytes dataStream{};                      // laid out after the gap stream
};

// Where dataBlock lays the streams: each descriptor's gap and data stream in
// the descriptors' order, or the last descriptor's first, each data stream
// before its gap stream (the same content laid out otherwise).
enum class StreamOrder { asListed, reversed };

// The descriptors back to back, then their streams.
Bytes dataBlock(const std::vector<Descriptor>& descriptors, StreamOrder order = StreamOrder::asListed);

struct DataFraming {
    std::optional<std::uint32_t> BlockSize{};  // default: the block's size
    std::uint32_t BitSize = 0;
    std::optional<std::uint32_t> CRC{};  // default: the block's checksum
};

// A DATA record followed by its block.
Bytes dataRecord(const Bytes& block, std::uint32_t dataId, DataFraming framing = {});

}  // namespace vqdbuild
