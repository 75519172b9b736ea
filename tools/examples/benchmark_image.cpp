/*
 * Streams an image to an open file one track at a time, so memory use does not grow with its size.
 * Both public functions run writeTracks and differ in the test that ends its loop and in what INFO
 * says. The generator's seed and the checksum pass from track to track, so the same arguments give
 * the same bytes. The file stays open and belongs to the caller.
 */
#include "examples/benchmark_image.h"

#include "builder/image_builder.h"
#include "common/crc32.h"

namespace vqdbuild {
namespace {

constexpr std::uint32_t blocksPerTrack = 11;
constexpr std::uint32_t sectorBytes = 1088;

Bytes trackRecords(std::uint32_t track, std::uint32_t& seed, unsigned dataType)
{
    std::vector<Descriptor> descriptors;
    for (std::uint32_t block = 0; block < blocksPerTrack; ++block) {
        Bytes sector(sectorBytes);
        for (std::uint8_t& byte : sector) {
            // The product wraps modulo 2^32. The top byte is taken because the low bits of such a
            // generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(seed >> 24);
        }
        // BlkBits counts 16 bits for each sync and sector byte, (4 + 1088) * 16 = 17472. GapBits
        // is twice the 256 and 64 of the two gap lists, 640.
        descriptors.push_back(
            {.BlkBits = (4 + sectorBytes) * 16,
             .GapBits = 2 * (256 + 64),
             .EType = 1,
             .Flg = 3,
             .GapVal = 0x4E,
             .gapStream = join({stream({gapElement(1, 256, 2), gapValue(8, 0x4E)}), stream({gapElement(1, 64)})}),
             .dataStream = stream({dataElement(1, {0x44, 0x89, 0x44, 0x89}), dataElement(dataType, sector, 2)})});
    }
    const Bytes block = dataBlock(descriptors);
    // IMGE and DATA must carry the same key. Track 300 gets 44, as track 44 did.
    const std::uint32_t dataId = track % 256;
    const auto bits = static_cast<std::uint32_t>(block.size() * 8);
    return join({record("IMGE", imageBody({.Cyl = track / 2,
                                           .Head = track % 2,
                                           .DensType = 2,
                                           .SigType = 1,
                                           .Size = static_cast<std::uint32_t>(block.size()),
                                           .DataBits = bits,
                                           .Bits = bits,
                                           .BlockCnt = blocksPerTrack,
                                           .DataID = dataId})),
                 dataRecord(block, dataId, {.BitSize = bits})});
}

}  // namespace

namespace {

// Writes the head records and then tracks until `enough` says so.
template <typename Enough>
bool writeTracks(std::FILE* file, std::uint32_t maxCylinder, BenchmarkVariant variant, Enough enough)
{
    const auto write = [&](const Bytes& bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    };
    Bytes head = join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2,
                                                                    .EncoderRev = 1,
                                                                    .MaxCyl = maxCylinder,
                                                                    .MaxHead = 1,
                                                                    .Date = 20261221,
                                                                    .Platform = {1, 0, 0, 0},
                                                                    .UserId = variant.userId}))});
    std::uint64_t written = head.size();
    // Covers the head and the tracks in the order written; the CTEI record that stores it is left
    // out.
    std::uint32_t crc = disklens::crc32Update(head, 0);
    bool ok = write(head);
    std::uint32_t seed = 1;
    // Asked before a track is made, so a size limit can be overshot by part of a track, and a
    // limit within the head records gives no tracks.
    for (std::uint32_t track = 0; ok && !enough(track, written); ++track) {
        const Bytes records = trackRecords(track, seed, variant.fuzzy ? 5 : 2);
        crc = disklens::crc32Update(records, crc);
        written += records.size();
        ok = write(records);
    }
    return ok && write(record("CTEI", extensionInfoBody({crc, 1})));
}

}  // namespace

bool writeBenchmarkImage(std::FILE* file, std::uint64_t minimumBytes, BenchmarkVariant variant)
{
    return writeTracks(file, 83, variant,
                       [&](std::uint32_t, std::uint64_t written) { return written >= minimumBytes; });
}

bool writeBenchmarkDisk(std::FILE* file, std::uint32_t cylinders)
{
    // Zero would wrap the highest cylinder, cylinders - 1, to 4294967295.
    if (cylinders == 0)
        return false;
    // Tracks alternate between the heads, so 80 cylinders end the loop at track 160, after tracks
    // 0 to 159.
    return writeTracks(file, cylinders - 1, {},
                       [&](std::uint32_t track, std::uint64_t) { return track == 2 * std::uint64_t{cylinders}; });
}

}  // namespace vqdbuild
