// Decoders of the records that describe the image and its tracks: INFO, IMGE,
// CTEI and CTEX. Each gets the body in host order after its summary line.
#pragma once

#include "common/common.h"

#include <cstdint>

namespace disklens {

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

extern const NameTable platformNames;
extern const NameTable densityNames;

// Sets the run's encoder type.
void decodeInfo(Listing& listing, BodyWords words);
// Records the track's block count under its data key.
void decodeImage(Listing& listing, BodyWords words);
void decodeExtensionInfo(Listing& listing, BodyWords words);
void decodeExtensionTrack(Listing& listing, BodyWords words);

}  // namespace disklens
