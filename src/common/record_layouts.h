// The layouts of the VQD format's record bodies, data blocks and stream
// elements, as plain structures of host-order 32-bit words. The decoders fill
// them; the listeners read them.
#pragma once

#include <cstdint>

namespace disklens {

// The 12 bytes that start every record; `length` counts the header too.
constexpr std::uint32_t recordHeaderSize = 12;

struct InfoRecord {
    std::uint32_t Type;  // medium; 1 is a floppy disk
    std::uint32_t Encoder;
    std::uint32_t EncoderRev;
    std::uint32_t RelID;
    std::uint32_t RelRev;
    std::uint32_t Origin;
    std::uint32_t MinCyl;
    std::uint32_t MaxCyl;
    std::uint32_t MinHead;
    std::uint32_t MaxHead;
    std::uint32_t Date;  // yyyymmdd
    std::uint32_t Time;  // hhmmssmmm
    std::uint32_t Platform[4];
    std::uint32_t DiskNum;
    std::uint32_t UserId;
    std::uint32_t Reserved[3];
};
static_assert(sizeof(InfoRecord) == 84);

struct ImageRecord {
    std::uint32_t Cyl;
    std::uint32_t Head;
    std::uint32_t DensType;
    std::uint32_t SigType;
    std::uint32_t Size;  // 0 selects the short form
    std::uint32_t StartPos;
    std::uint32_t StartBits;
    std::uint32_t DataBits;
    std::uint32_t GapBits;
    std::uint32_t Bits;
    std::uint32_t BlockCnt;
    std::uint32_t EncProc;
    std::uint32_t Flag;  // bit 0: the track has fuzzy bits
    std::uint32_t DataID;
    std::uint32_t Reserved[3];
};
static_assert(sizeof(ImageRecord) == 68);

struct ExtensionInfoRecord {
    std::uint32_t VQD_File_CRC;
    std::uint32_t Analyzer_rev;
    std::uint32_t Reserved[14];
};
static_assert(sizeof(ExtensionInfoRecord) == 64);

struct ExtensionTrackRecord {
    std::uint32_t Track;
    std::uint32_t Side;
    std::uint32_t DensType;
    std::uint32_t FormatId;
    std::uint32_t Fix;
    std::uint32_t TrkSize;
    std::uint32_t Reserved[2];
};
static_assert(sizeof(ExtensionTrackRecord) == 32);

struct DataRecord {
    std::uint32_t BlockSize;  // bytes of the data block that follows the record
    std::uint32_t BitSize;
    std::uint32_t CRC;     // of the data block, started from 0
    std::uint32_t DataID;  // the key of the IMGE record that counts its descriptors
};
static_assert(sizeof(DataRecord) == 16);

// One block of the track, 32 bytes at 32·n in the data block, big-endian in
// the file and converted in place when listed.
struct BlockDescriptor {
    std::uint32_t BlkBits;
    std::uint32_t GapBits;
    std::uint32_t GapOfs;  // BlkSize under encoder type 1
    std::uint32_t CType;   // GapSize under encoder type 1
    std::uint32_t EType;
    std::uint32_t Flg;  // see the flag bits below
    std::uint32_t GapVal;
    std::uint32_t DataOfs;
};
static_assert(sizeof(BlockDescriptor) == 32);

constexpr std::uint32_t forwardGapFlag = 1;
constexpr std::uint32_t backwardGapFlag = 2;
constexpr std::uint32_t sizeInBitsFlag = 4;

// The highest data key the block-count registry can hold.
constexpr std::uint32_t maxDataKey = 255;

// The encoders INFO names, whose descriptors and streams differ.
constexpr std::uint32_t zoltEncoder = 1;  // words 2 and 3 of a descriptor are BlkSize and GapSize; no gap streams
constexpr std::uint32_t hvlEncoder = 2;   // gap streams

constexpr std::uint32_t floppyDiskMedium = 1;
constexpr std::uint32_t twoMicrosecondCells = 1;  // the one signal type
constexpr std::uint32_t noiseDensity = 1;
constexpr std::uint32_t fuzzyTrackFlag = 1;

// The one-byte header of a stream element.
struct ElementHeader {
    std::uint8_t value;
    unsigned sizeWidth;  // bits 7-5: how many size bytes follow, 1 or 2
    unsigned type;       // bits 3-0; bit 4 is not interpreted
};

constexpr ElementHeader elementHeaderOf(std::uint8_t value)
{
    return {value, static_cast<unsigned>(value >> 5), static_cast<unsigned>(value & 0x0Fu)};
}

constexpr unsigned fuzzyDataType = 5;
constexpr unsigned gapValueType = 2;  // carries one value byte and adds nothing to the length

}  // namespace disklens
