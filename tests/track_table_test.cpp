// The --tracks text, whole: runs of like tracks share a line only when their
// numbers follow one another, and the grid puts every track in its place.
#include "map_capture.h"

#include "builder/image_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

Bytes trackAndBlock(std::uint32_t cylinder, std::uint32_t head, std::uint32_t key, std::uint32_t flag = 0)
{
    const Descriptor sector{.BlkBits = 96, .GapBits = 32, .dataStream = stream({dataElement(1, {0x44, 0x89})})};
    return join({record("IMGE", imageBody({.Cyl = cylinder,
                                           .Head = head,
                                           .Size = 100,
                                           .DataBits = 192,
                                           .GapBits = 64,
                                           .Bits = 256,
                                           .BlockCnt = 2,
                                           .Flag = flag,
                                           .DataID = key})),
                 dataRecord(dataBlock({sector, sector}), key)});
}

const std::string columns = "Track              Density              Signal         Size      Bits      Data       Gap "
                            "  Blocks  Fuzzy    State\n";
const std::string intactCells = "Auto                 2us-cell        100       256       192        64        2  ";

TEST(TrackTable, RunsOfLikeTracksAndTheGrid)
{
    const Bytes image =
        join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2, .MaxCyl = 2, .MaxHead = 1})),
              trackAndBlock(0, 0, 1), trackAndBlock(0, 1, 2), trackAndBlock(1, 0, 3), trackAndBlock(1, 1, 4, 1)});
    EXPECT_EQ(trackTableOf(diskOf(image)),
              "Quorvane Disklens V0.4 - Tracks of file disk.vqd\n"
              "3 cylinders (0-2), 2 heads (0-1), 4 tracks, 8 blocks, encoder HVL (rev 1)\n"
              "DAMAGED: 2 tracks missing: 02.0-02.1\n"
              "\n" +
                  columns + "00.0-01.0 (3)      " + intactCells + "0        intact\n" + "01.1               " +
                  intactCells +
                  "0, flag  intact\n"
                  "02.0-02.1 (2)                                                                                    "
                  "            missing\n"
                  "\n"
                  "Cylinders across, heads down:\n"
                  "          0\n"
                  "          012\n"
                  "Head 0    ##.\n"
                  "Head 1    #F.\n"
                  "Key: # intact  F fuzzy  P protection  ~ noise  - unformatted  X damaged  . missing\n");
}

TEST(TrackTable, TracksWithAGapBetweenThemKeepTheirOwnLines)
{
    const Bytes image = join({record("ZOLT", {}), trackAndBlock(0, 0, 1), trackAndBlock(2, 0, 2)});
    EXPECT_EQ(trackTableOf(diskOf(image, "t\x1b]0;x\x07.vqd")),
              "Quorvane Disklens V0.4 - Tracks of file t?]0;x?.vqd\n"
              "cylinders 0-2, heads 0-0, 2 tracks, 4 blocks, no INFO record read\n"
              "DAMAGED: no INFO record\n"
              "\n" +
                  columns + "00.0               " + intactCells + "0        intact\n" + "02.0               " +
                  intactCells +
                  "0        intact\n"
                  "\n"
                  "Cylinders across, heads down:\n"
                  "          0\n"
                  "          012\n"
                  "Head 0    # #\n"
                  "Key: # intact  F fuzzy  P protection  ~ noise  - unformatted  X damaged  . missing"
                  "  (blank) no track, none expected\n");
}

}  // namespace
}  // namespace disklens::testing
