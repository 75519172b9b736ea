// The track model that both pictures draw: which state each track and block
// is given, which problem it is charged with, and what the picture's window
// holds, from images built to show one fault each.
#include "map_capture.h"
#include "reference_crc.h"

#include "builder/image_builder.h"
#include "common/format.h"
#include "common/verdict_words.h"
#include "driver/driver.h"
#include "examples/example_images.h"
#include "examples/hostile_images.h"
#include "writers/check/check_report.h"
#include "writers/pictures/disk_summary.h"
#include "writers/pictures/track_shades.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

const Bytes zolt = record("ZOLT", {});

// ZOLT and INFO take the first 108 bytes, so the first IMGE record starts there.
Bytes infoFor(std::uint32_t maxCylinder, std::uint32_t maxHead)
{
    // The lowest cylinder and head keep infoBody's defaults, which the headlines further down show
    // as 0, so infoFor(79, 1) spans 80 * 2 = 160 tracks. A track of that range with no IMGE record
    // counts as missing and makes the image damaged, so the range must fit the track records given
    // beside it.
    return record("INFO", infoBody({.Encoder = 2, .MaxCyl = maxCylinder, .MaxHead = maxHead}));
}

// The key joins a track to its block: dataRecord is given the same number. Density 3 gives the
// protection shade, density 1 with no blocks gives noise, and flag 1 gives the fuzzy shade even
// where no block is fuzzy.
Bytes trackRecord(std::uint32_t cylinder, std::uint32_t head, std::uint32_t blocks, std::uint32_t key,
                  std::uint32_t density = 2, std::uint32_t flag = 0)
{
    // The sizes follow from the block count so that they agree with sector(): two blocks make 192
    // data bits and 64 gap bits, 256 in all. With no blocks they are all 0, which at the default
    // density reads as an unformatted track.
    return record("IMGE", imageBody({.Cyl = cylinder,
                                     .Head = head,
                                     .DensType = density,
                                     .Size = 100,
                                     .DataBits = 96 * blocks,
                                     .GapBits = 32 * blocks,
                                     .Bits = 128 * blocks,
                                     .BlockCnt = blocks,
                                     .Flag = flag,
                                     .DataID = key}));
}

// 96 data bits and 32 gap bits; a data element of type 5 makes it fuzzy.
Descriptor sector(unsigned type = 1)
{
    return {.BlkBits = 96, .GapBits = 32, .dataStream = stream({dataElement(type, {0x44, 0x89})})};
}

Bytes twoSectors()
{
    // Two descriptors of 32 bytes come first, then two streams of 5 bytes, 74 bytes in all. The
    // positions expected below rest on this size, so a change to sector() moves them.
    return dataBlock({sector(), sector()});
}

// One line a track: its number, state, shade, the shades of its blocks, the
// blocks it never read and its first problem.
std::string linesOf(const DiskFacts& disk)
{
    std::string lines;
    // The model holds its tracks by cylinder and head, whatever the order of their records, so the
    // lines come out in that order too.
    for (const TrackFacts& track : disk.tracks) {
        // Two 32-bit numbers of ten digits, the dot, the space and the ending null take 23
        // characters, so nothing is cut off.
        char number[32];
        std::snprintf(number, sizeof number, "%02u.%u ", track.id.cylinder, track.id.head);
        lines += number + std::string(stateName(track.state)) + " (" + shadeName(trackShade(track)) + ")";
        // A track whose DATA block is absent, empty or cut off has no blocks here, and its line
        // then has no brackets.
        if (!track.blocks.empty()) {
            lines += " [";
            for (std::size_t block = 0; block < track.blocks.size(); ++block) {
                if (block != 0)
                    lines += ' ';
                lines += shadeName(blockShade(track, block));
            }
            lines += "]";
        }
        // Unread blocks are counted apart from the listed ones: a track that claims 3 blocks and
        // had 1 read prints one shade and then +2 unread.
        if (track.unreadBlocks != 0)
            lines += " +" + std::to_string(track.unreadBlocks) + " unread";
        if (track.trouble)
            lines += ": " + troubleWords(*track.trouble);
        lines += "\n";
    }
    return lines;
}

// Each image goes through the model once and is compared in three ways: line by line for each
// track, by the verdict in words, and by the place of the first problem. A fault charged to the
// wrong track or block shows in the first even where the verdict stays the same.
TEST(DiskModel, EachFaultLandsOnItsTrackAndBlock)
{
    // The record is sound but for its stored checksum, which is forced to 1. The expected text
    // takes the right checksum from referenceRecordCrc, so the model's figure is held against a
    // separate calculation.
    const Bytes badCrcTrack =
        record("IMGE", imageBody({.Size = 100, .Bits = 256, .BlockCnt = 2, .DataID = 1}), {.crc = 1});
    // Kept by name because the expected message needs its length: the file ends at 216 + 74 = 290,
    // far short of the 1000 bytes its DATA record claims.
    const Bytes cutBlock = twoSectors();
    struct Case {
        const char* name;
        Bytes image;
        // What linesOf must give. Shades have an order of their own: a protected track with a
        // fuzzy block keeps the protection shade, while the block itself shows as fuzzy.
        std::string lines;
        // Only faults met while reading are counted as problems. A track without its block, a
        // track described twice or a block of no track has no such count and is told in words of
        // its own.
        std::string verdict;
        std::string firstProblemAt;  // its track and position, when it lies on a track
    };
    // Positions in the expected texts add up from the record sizes. The IMGE record at 108 takes
    // 80 bytes and a DATA record 28 before its block, so a lone track's block starts at 216. With
    // two IMGE records the blocks start at 296 and at 296 + 74 + 28 = 398. The broken stream lies
    // past two descriptors and one stream, at 216 + 64 + 5 = 285. A block of one sector ends at
    // 216 + 37 = 253, so a second descriptor, 248 to 280, does not fit.
    const Case cases[] = {
        {"an intact track", join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1), dataRecord(twoSectors(), 1)}),
         "00.0 intact (intact) [intact intact]\n", "No damage found", ""},
        {"protection and fuzzy bits",
         join({zolt, infoFor(0, 1), trackRecord(0, 0, 2, 1, 3), trackRecord(0, 1, 2, 2, 2, 1),
               dataRecord(dataBlock({sector(), sector(5)}), 1), dataRecord(twoSectors(), 2)}),
         "00.0 intact (protection) [protection fuzzy]\n"
         "00.1 intact (fuzzy) [intact intact]\n",
         "No damage found", ""},
        {"a wrong IMGE checksum spoils the whole track",
         join({zolt, infoFor(0, 0), badCrcTrack, dataRecord(twoSectors(), 1)}),
         "00.0 damaged (damaged) [damaged damaged]: CRC Error on record of data 00000001 != " +
             hexCrc(referenceRecordCrc(badCrcTrack), Letters::upper) + " (IMGE record @108)\n",
         "DAMAGED: 1 problem, 1 damaged track, first problem: CRC Error on record of data 00000001 != " +
             hexCrc(referenceRecordCrc(badCrcTrack), Letters::upper) + " (IMGE record @108)",
         "00.0 at 108"},
        {"a wrong block checksum spoils the whole track",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1), dataRecord(twoSectors(), 1, {.CRC = 5})}),
         "00.0 damaged (damaged) [damaged damaged]: invalid CRC in DATA record (block @216)\n",
         "DAMAGED: 1 problem, 1 damaged track, first problem: invalid CRC in DATA record (block @216)", "00.0 at 216"},
        {"the first problem on a later track, a second one on an earlier",
         join({zolt, infoFor(1, 0), trackRecord(0, 0, 2, 1), trackRecord(1, 0, 2, 2),
               dataRecord(twoSectors(), 2, {.CRC = 5}), dataRecord(twoSectors(), 1, {.CRC = 5})}),
         "00.0 damaged (damaged) [damaged damaged]: invalid CRC in DATA record (block @398)\n"
         "01.0 damaged (damaged) [damaged damaged]: invalid CRC in DATA record (block @296)\n",
         "DAMAGED: 2 problems, 2 damaged tracks, first problem: invalid CRC in DATA record (block @296)",
         "01.0 at 296"},
        {"a broken stream spoils its own block",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1),
               dataRecord(dataBlock({sector(), {.BlkBits = 96, .GapBits = 32, .dataStream = Bytes{0x62, 1, 2, 0}}}),
                          1)}),
         "00.0 damaged (damaged) [intact damaged]: Invalid DATA : 62 01 02 00\n",
         "DAMAGED: 1 problem, 1 damaged track, first problem: Invalid DATA : 62 01 02 00", "00.0 at 285"},
        {"descriptors past the block are not read",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 3, 1), dataRecord(dataBlock({sector()}), 1)}),
         "00.0 damaged (damaged) [intact] +2 unread: BDesc=1 (248 - 280) reaches past the end of the block\n",
         "DAMAGED: 1 problem, 1 damaged track, first problem: BDesc=1 (248 - 280) reaches past the end of the block",
         "00.0 at 248"},
        {"a track with blocks but no DATA block", join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1)}),
         "00.0 damaged (damaged) +2 unread: no DATA block\n", "DAMAGED: 1 damaged track, no data block for track 00.0",
         ""},
        {"a DATA block cut off by the end of the file",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1), dataRecord(cutBlock, 1, {.BlockSize = 1000})}),
         "00.0 damaged (damaged) +2 unread: DATA block at 216 BlockSize=1000 runs past the end of the file at " +
             std::to_string(216 + cutBlock.size()) + ", listing stopped\n",
         "DAMAGED: 1 problem, 1 damaged track, reading stopped early: DATA block at 216 BlockSize=1000 runs past the "
         "end of the file at " +
             std::to_string(216 + cutBlock.size()) + ", listing stopped",
         "00.0 at 216"},
        {"noise, unformatted and missing tracks",
         join({zolt, infoFor(1, 1), trackRecord(0, 0, 0, 1, 1), trackRecord(0, 1, 0, 2), trackRecord(1, 0, 2, 3),
               dataRecord({}, 3, {.CRC = 0})}),
         "00.0 noise (noise)\n"
         "00.1 unformatted (unformatted)\n"
         "01.0 unformatted (unformatted)\n"
         "01.1 missing (missing)\n",
         "DAMAGED: 1 track missing: 01.1", ""},
        {"a second IMGE record for a track",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1), trackRecord(0, 0, 2, 2), dataRecord(twoSectors(), 2)}),
         "00.0 damaged (damaged) [damaged damaged]: a second IMGE record for this track\n",
         "DAMAGED: 1 damaged track, track 00.0 described twice", ""},
        {"a DATA block that no IMGE record keys",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 1), dataRecord(twoSectors(), 1), dataRecord({}, 9)}),
         "00.0 intact (intact) [intact intact]\n", "DAMAGED: a data block of no track at 318", ""},
        {"a key past the largest",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 300), dataRecord(twoSectors(), 300)}),
         "00.0 intact (intact) [intact intact]\n", "No damage found", ""},
        {"a key taken by another track before its block came",
         join({zolt, infoFor(0, 1), trackRecord(0, 0, 2, 1), trackRecord(0, 1, 2, 1), dataRecord(twoSectors(), 1)}),
         "00.0 damaged (damaged) +2 unread: no DATA block\n"
         "00.1 intact (intact) [intact intact]\n",
         "DAMAGED: 1 damaged track, no data block for track 00.0", ""},
        {"a second block of a key past the largest goes to its track",
         join({zolt, infoFor(0, 0), trackRecord(0, 0, 2, 300), dataRecord({}, 300), dataRecord({}, 300)}),
         "00.0 damaged (damaged): a second DATA block for this track (block @244)\n",
         "DAMAGED: 1 damaged track, a second data block for track 00.0", ""},
        {"an empty file", {}, "", "UNREADABLE: not a VQD image: it is empty", ""},
        {"a file that is no image", text("#!/bin/sh\necho not an image\n"), "",
         "UNREADABLE: not a VQD image: it does not begin with a record header of a known kind", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const DiskFacts disk = diskOf(test.image);
        EXPECT_EQ(linesOf(disk), test.lines);
        EXPECT_EQ(diskVerdict(disk), test.verdict);
        std::string firstProblemAt;
        // Stays empty when reading met no problem or the problem belongs to no track. The first
        // problem goes by the order of reading, not of tracks: with faults at 296 on 01.0 and at
        // 398 on 00.0, it is the one on 01.0.
        if (disk.firstProblem && disk.firstProblem->track)
            firstProblemAt =
                trackName(*disk.firstProblem->track) + " at " + std::to_string(disk.firstProblem->position);
        EXPECT_EQ(firstProblemAt, test.firstProblemAt);
    }
}

// Alone, the model walks each block with a walk compiled for it; through the
// Listener interface, as beside another listener, it must judge every image
// the same, damaged ones above all.
// The hostile images, and the examples whole, cut short and with bytes changed.
std::vector<Bytes> variedImages()
{
    std::vector<Bytes> images;
    for (ExampleImage& hostile : hostileImages())
        images.push_back(std::move(hostile.bytes));
    for (const ExampleImage& example : exampleImages()) {
        images.push_back(example.bytes);
        // Starts at length 0, so the empty file is among them. Steps of 7 make the cuts fall at
        // varied places inside headers, bodies and blocks.
        for (std::size_t length = 0; length < example.bytes.size(); length += 7)
            images.emplace_back(example.bytes.begin(), example.bytes.begin() + static_cast<long>(length));
        // An example of 210 bytes gives 30 cut images and 70 * 3 = 210 changed ones, besides the
        // whole one. Smaller steps add to the time of both tests that run through this list.
        for (std::size_t position = 0; position < example.bytes.size(); position += 3)
            for (const std::uint8_t value : {0x00, 0x7F, 0xFF}) {
                // A fresh copy each time, so that an image differs from its example in one byte at
                // most.
                Bytes changed = example.bytes;
                changed[position] = value;
                images.push_back(std::move(changed));
            }
    }
    return images;
}

// The verdict, every track's state, each block's shade and the pictures' window.
std::string judged(const DiskFacts& disk)
{
    std::string text;
    Output out = memoryOutput(text, 4096);
    // The path is part of the compared text, so both runs of a pair must be given the same file
    // name.
    writeVerdictJson(out, disk.path, disk.verdict);
    print<"window %u+%u, %u+%u\n">(out, disk.window.firstCylinder, disk.window.cylinders, disk.window.firstHead,
                                   disk.window.heads);
    // The text must be flushed before it is read on the next line, or what the output still holds
    // would be left out of the comparison.
    flushOutput(out);
    return text + trackStatesJsonOf(disk) + linesOf(disk);
}

TEST(DiskModel, JudgesAloneAsThroughTheListenerInterface)
{
    // Each run gets an input of its own, since reading moves an input forward and a second run on
    // it would not begin at the first byte.
    for (const Bytes& image : variedImages()) {
        DiskModel alone;
        ImageInput aloneInput = memoryInput(image);
        runListing(aloneInput, "image.vqd", alone);
        DiskModel through;
        ImageInput throughInput = memoryInput(image);
        // The cast changes only the static type of the argument, and that is what picks the way
        // the listing is run; the object is a DiskModel both times. Without it this run would
        // repeat the first.
        runListing(throughInput, "image.vqd", static_cast<Listener&>(through));
        ASSERT_EQ(judged(alone.disk()), judged(through.disk()));
    }
}

// A job's model is restarted for each image rather than made anew: nothing of
// one image may reach the judgement of the next.
TEST(DiskModel, RestartedJudgesEachImageAsANewOne)
{
    // The order matters here, as each image is judged right after the one before it. The image
    // added last has no INFO record and a single track, 40.1, so its window must start at cylinder
    // 40 and head 1; a lowest value left over from an earlier image would pull it down.
    std::vector<Bytes> images = variedImages();
    // Its window begins past where every image before it began.
    images.push_back(join({zolt, trackRecord(40, 1, 2, 1), dataRecord(twoSectors(), 1)}));
    // Declared outside the loop on purpose, so that one model lives through all the images, while
    // the one it is compared with is made anew for each.
    DiskModel restarted;
    for (const Bytes& image : images) {
        // Must come before each run, the first included.
        restarted.restart(nullptr);
        ImageInput restartedInput = memoryInput(image);
        runListing(restartedInput, "image.vqd", restarted);
        DiskModel fresh;
        ImageInput freshInput = memoryInput(image);
        runListing(freshInput, "image.vqd", fresh);
        ASSERT_EQ(judged(restarted.disk()), judged(fresh.disk()));
    }
}

// Images give their tracks in order, and the model finds them by a search
// while they do; the first track out of order switches it to a hash, and the
// blocks that follow must still land on their own tracks.
TEST(DiskModel, BlocksFindTheirTracksAfterTheTracksComeOutOfOrder)
{
    // Track 2.0 gets its block while the order still holds; 0.0 then breaks it, and 1.0 comes
    // after the switch. The three differ in block count or in which block is fuzzy, so a block on
    // the wrong track changes a line.
    const Bytes image = join({zolt, infoFor(2, 0), trackRecord(2, 0, 2, 1), dataRecord(twoSectors(), 1),
                              trackRecord(0, 0, 1, 2), dataRecord(dataBlock({sector(5)}), 2), trackRecord(1, 0, 2, 3),
                              dataRecord(dataBlock({sector(), sector(5)}), 3)});
    const DiskFacts disk = diskOf(image);
    EXPECT_EQ(linesOf(disk), "00.0 intact (fuzzy) [fuzzy]\n"
                             "01.0 intact (fuzzy) [intact fuzzy]\n"
                             "02.0 intact (intact) [intact intact]\n");
    EXPECT_EQ(diskVerdict(disk), "No damage found");
}

// The window bounds what is drawn and which missing tracks are made up, not which recorded tracks
// are kept. Without that bound an INFO record claiming 4294967296 cylinders would ask for a
// missing track for every one of them.
TEST(DiskModel, TheWindowHoldsAtMost128CylindersAndTwoHeadsFromTheLowest)
{
    struct Case {
        const char* name;
        Bytes image;
        // Given as first cylinder, number of cylinders, first head, number of heads: {5, 3, 1, 1}
        // is cylinders 5 to 7 on head 1 alone.
        DrawnWindow window;
        std::uint64_t tracks;  // in the model, missing ones included
        // Recorded tracks that lie outside the window; they are kept in the model and counted
        // here.
        std::uint64_t undrawn;
        std::string headline;
    };
    // In the second case the model holds 0.0 and 1.0 as missing plus four recorded tracks, 6 in
    // all; 1000.0, 2.7 and 128.0 fall outside the window, which leaves 3 undrawn. With no INFO
    // record the window spans the recorded tracks, and 6.1 between them is not taken as missing,
    // so only 2 are held.
    const Case cases[] = {
        {"INFO's range",
         join({zolt, infoFor(79, 1), trackRecord(3, 1, 0, 1)}),
         {0, 80, 0, 2},
         160,
         0,
         "80 cylinders (0-79), 2 heads (0-1), 1 track, 0 blocks, encoder HVL (rev 1)"},
        {"tracks outside INFO's range, cylinder 127 the last one inside the window",
         join({zolt, infoFor(1, 0), trackRecord(1000, 0, 0, 1), trackRecord(2, 7, 0, 2), trackRecord(127, 1, 0, 3),
               trackRecord(128, 0, 0, 4)}),
         {0, 128, 0, 2},
         6,
         3,
         "2 cylinders (0-1), 1 head (0-0), 4 tracks, 0 blocks, encoder HVL (rev 1)"},
        {"a range of every cylinder and head",
         join({zolt, record("INFO", infoBody({.Encoder = 2, .MaxCyl = 0xFFFFFFFF, .MaxHead = 0xFFFFFFFF}))}),
         {0, 128, 0, 2},
         256,
         0,
         "4294967296 cylinders (0-4294967295), 4294967296 heads (0-4294967295), 0 tracks, 0 blocks, encoder HVL (rev "
         "1)"},
        {"no INFO record",
         join({zolt, trackRecord(5, 1, 0, 1), trackRecord(7, 1, 0, 2)}),
         {5, 3, 1, 1},
         2,
         0,
         "cylinders 5-7, heads 1-1, 2 tracks, 0 blocks, no INFO record read"},
        {"an empty range and no track",
         join({zolt, record("INFO", infoBody({.Encoder = 7, .MinCyl = 9, .MaxCyl = 3}))}),
         {0, 0, 0, 0},
         0,
         0,
         "no cylinders, 0 tracks, 0 blocks, encoder unknown (7), INFO range Cyl=9-3 Head=0-1 is empty"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const DiskFacts disk = diskOf(test.image);
        EXPECT_EQ(disk.window.firstCylinder, test.window.firstCylinder);
        EXPECT_EQ(disk.window.cylinders, test.window.cylinders);
        EXPECT_EQ(disk.window.firstHead, test.window.firstHead);
        EXPECT_EQ(disk.window.heads, test.window.heads);
        // Larger than the headline's count where tracks are missing: the first case holds 160
        // tracks, but its headline names the 1 that has a record.
        EXPECT_EQ(disk.tracks.size(), test.tracks);
        EXPECT_EQ(disk.undrawnTracks, test.undrawn);
        EXPECT_EQ(headline(disk), test.headline);
    }
}

}  // namespace
}  // namespace disklens::testing
