/*
 * Builds in memory an image of 80 cylinders and two heads in which a fixed table of fates decides
 * which tracks differ from an intact one. damagedFloppy goes through the tracks in order;
 * trackRecords looks up the fate, has blocksOf make the descriptors, and wraps them in an IMGE and
 * a DATA record. One seed runs through all the tracks, so a fate that draws more or fewer sectors
 * changes the contents of the tracks after it.
 */
#include "examples/damaged_floppy.h"

namespace vqdbuild {
namespace {

constexpr std::uint32_t cylinders = 80;
constexpr std::uint32_t blocksPerTrack = 11;
constexpr std::uint32_t sectorBytes = 64;
constexpr std::uint32_t cellsPerByte = 16;
constexpr std::uint32_t sectorGapBits = 320;
constexpr std::uint32_t trackGapBits = 2400;  // after the last sector, up to the index

const Bytes amigaSync = {0x44, 0x89, 0x44, 0x89};

// What happens to a track.
enum class Fate {
    intact,
    blockChecksum,   // its data block's stored checksum is wrong
    invalidElement,  // one block's data stream holds an element header of an unsupported width
    recordChecksum,  // its IMGE record's stored checksum is wrong
    noise,
    unformatted,
    noDataBlock,
    missing,  // no IMGE record
    protection,
    fuzzy,  // one block holds a fuzzy element
    descriptorsPastBlock,
    cutShort,  // the file ends inside its data block
};

Fate fateOf(std::uint32_t cylinder, std::uint32_t head)
{
    struct Placed {
        std::uint32_t cylinder, head;
        Fate fate;
    };
    // At most one fate per track, as the first match wins. The cut must stay on 79/1, the last
    // track written, because records appended after it would be read as the rest of its block.
    constexpr Placed placed[] = {
        {10, 1, Fate::blockChecksum},  {15, 0, Fate::missing},     {20, 0, Fate::invalidElement},
        {30, 1, Fate::recordChecksum}, {40, 0, Fate::noise},       {40, 1, Fate::noise},
        {41, 0, Fate::unformatted},    {41, 1, Fate::unformatted}, {50, 0, Fate::noDataBlock},
        {60, 0, Fate::protection},     {61, 1, Fate::fuzzy},       {70, 0, Fate::descriptorsPastBlock},
        {79, 1, Fate::cutShort},
    };
    for (const Placed& entry : placed)
        if (entry.cylinder == cylinder && entry.head == head)
            return entry.fate;
    return Fate::intact;
}

Bytes sectorBytesFor(std::uint32_t& seed)
{
    Bytes bytes(sectorBytes);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of this generator repeat after a few steps.
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

std::vector<Descriptor> blocksOf(Fate fate, std::uint32_t& seed)
{
    std::vector<Descriptor> blocks;
    // The IMGE record still counts 11 blocks, whatever is built here.
    const std::uint32_t count = fate == Fate::descriptorsPastBlock ? 3 : blocksPerTrack;
    for (std::uint32_t index = 0; index < count; ++index) {
        // Only block 10, the last of 11, gets the long gap.
        const std::uint32_t gapBits = index + 1 == blocksPerTrack ? trackGapBits : sectorGapBits;
        const unsigned dataType = fate == Fate::fuzzy && index == 3 ? 5 : 2;
        // BlkBits is (4 + 64) * 16 = 1088. The gap element counts half the gap's bits, 160 for a
        // sector gap and 1200 for the track gap.
        Descriptor block{.BlkBits = (4 + sectorBytes) * cellsPerByte,
                         .GapBits = gapBits,
                         .EType = 1,
                         .Flg = 1,
                         .GapVal = 0xAA,
                         .gapStream = stream({gapElement(1, gapBits / 2, 2)}),
                         .dataStream =
                             stream({dataElement(1, amigaSync), dataElement(dataType, sectorBytesFor(seed))})};
        // Replaces the stream built above, whose sector is already drawn, so this block moves the
        // seed on by two sectors.
        if (fate == Fate::invalidElement && index == 4)
            block.dataStream = join({Bytes{0x62, 0x00, 0x40}, sectorBytesFor(seed), Bytes{0}});
        if (fate == Fate::descriptorsPastBlock) {
            // Streams so short that the fourth descriptor the track counts lies past the block.
            block.Flg = 0;
            block.gapStream = {};
            block.dataStream = stream({dataElement(1, {0x44, 0x89})});
        }
        blocks.push_back(block);
    }
    return blocks;
}

Bytes trackRecords(std::uint32_t cylinder, std::uint32_t head, std::uint32_t& seed)
{
    const Fate fate = fateOf(cylinder, head);
    // Nothing is appended for this track, and the seed stays as it was.
    if (fate == Fate::missing)
        return {};
    // Gives 0 to 159, one key per track.
    const std::uint32_t dataId = cylinder * 2 + head;
    // The two fates differ only in the density type, 1 for noise and 2 for unformatted. Both have
    // a DATA record with an empty block and draw no sectors.
    if (fate == Fate::noise || fate == Fate::unformatted) {
        return join({record("IMGE", imageBody({.Cyl = cylinder,
                                               .Head = head,
                                               .DensType = fate == Fate::noise ? 1u : 2u,
                                               .SigType = 1,
                                               .DataID = dataId})),
                     dataRecord({}, dataId, {.CRC = 0})});
    }
    const Bytes block = dataBlock(blocksOf(fate, seed));
    // Totals for 11 regular blocks: 11 * 68 * 16 = 11968 data bits and 10 * 320 + 2400 = 5600 gap
    // bits, 17568 together. They are not recomputed for a fate that changes the blocks.
    constexpr std::uint32_t dataBits = blocksPerTrack * (4 + sectorBytes) * cellsPerByte;
    constexpr std::uint32_t gapBits = (blocksPerTrack - 1) * sectorGapBits + trackGapBits;
    // Each track starts a little further from the index, as a drive writes them.
    const std::uint32_t startBits = (cylinder * 7 + head * 3) % 16 * 512;
    // The start is a multiple of 512 bits, from 0 to 7680, so the division by 8 is exact. Cylinder
    // 3, head 1 gives 24 % 16 * 512 = 4096 bits, or byte 512.
    const Bytes image = imageBody({.Cyl = cylinder,
                                   .Head = head,
                                   .DensType = fate == Fate::protection ? 3u : 2u,
                                   .SigType = 1,
                                   .Size = 12668,
                                   .StartPos = startBits / 8,
                                   .StartBits = startBits,
                                   .DataBits = dataBits,
                                   .GapBits = gapBits,
                                   .Bits = dataBits + gapBits,
                                   .BlockCnt = blocksPerTrack,
                                   .Flag = fate == Fate::fuzzy ? 1u : 0u,
                                   .DataID = dataId});
    Bytes records = record("IMGE", image, fate == Fate::recordChecksum ? Framing{.crc = 0xDEADBEEF} : Framing{});
    // The IMGE record stays and names a key that no DATA record has. Its sectors were drawn all
    // the same.
    if (fate == Fate::noDataBlock)
        return records;
    Bytes data =
        dataRecord(block, dataId,
                   {.BitSize = dataBits + gapBits,
                    .CRC = fate == Fate::blockChecksum ? std::optional<std::uint32_t>(0x12345678) : std::nullopt});
    // Half the length falls inside the block, since the block is far longer than the 28 bytes of
    // header and body before it.
    if (fate == Fate::cutShort)
        data.resize(data.size() / 2);
    append(records, data);
    return records;
}

}  // namespace

ExampleImage damagedFloppy()
{
    // MaxCyl is 81 while the tracks stop at cylinder 79, so INFO announces two cylinders that have
    // no records.
    Bytes image = join({record("ZOLT", {}), record("INFO", infoBody({.Type = 1,
                                                                     .Encoder = 2,
                                                                     .EncoderRev = 1,
                                                                     .RelID = 4410,
                                                                     .RelRev = 1,
                                                                     .Origin = 0x5A17C0DE,
                                                                     .MinCyl = 0,
                                                                     .MaxCyl = cylinders + 1,
                                                                     .MinHead = 0,
                                                                     .MaxHead = 1,
                                                                     .Date = 20261221,
                                                                     .Time = 101500000,
                                                                     .Platform = {1, 0, 0, 0},
                                                                     .DiskNum = 3,
                                                                     .UserId = 7}))});
    std::uint32_t seed = 80;
    // Cylinder by cylinder, head 0 before head 1: this order fixes what each track draws from the
    // seed and puts the cut track at the end of the file.
    for (std::uint32_t cylinder = 0; cylinder < cylinders; ++cylinder)
        for (std::uint32_t head = 0; head < 2; ++head)
            append(image, trackRecords(cylinder, head, seed));
    return {"damaged-floppy.vqd", image};
}

}  // namespace vqdbuild
