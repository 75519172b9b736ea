// The --tracks text, whole, and its JSON: runs of like tracks share a line
// only when their numbers follow one another; every track of INFO's range is
// listed, each run of missing ones in one line however long; the grid puts
// every track in its place and says what it leaves out.
#include "map_capture.h"

#include "builder/image_builder.h"
#include "writers/pictures/track_runs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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
const std::string missingCells = std::string(90, ' ') + "missing\n";

// INFO's range `info`, and an intact track at each of `tracks`.
Bytes imageOf(const Info& info, const std::vector<TrackId>& tracks)
{
    Bytes image = join({record("ZOLT", {}), record("INFO", infoBody(info))});
    std::uint32_t key = 0;
    for (const TrackId& track : tracks)
        append(image, trackAndBlock(track.cylinder, track.head, key++ % 256));
    return image;
}

// The table's lines of tracks, each as its name, the count of a run and its last word.
std::vector<std::string> namesAndStates(const std::string& table)
{
    std::istringstream lines(table.substr(table.find(columns) + columns.size()));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream words(line);
        std::string name, second;
        words >> name >> second;
        std::string row = name;
        if (second.starts_with('('))
            row += " " + second;
        row += " " + line.substr(line.rfind(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

// The track_state objects of --tracks --json, without the verdict.
std::vector<std::string> trackStates(const std::string& json)
{
    std::istringstream lines(json);
    std::vector<std::string> states;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(R"({"type":"track_state",)"))
            states.push_back(line);
    return states;
}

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

// 200 cylinders declared, 0-9 and 150-159 recorded: the table and its JSON
// hold all 400 tracks, though the grid has room for only 128 cylinders.
TEST(TrackTable, ListsEveryTrackOfTheRangeAndTheGridSaysWhatItLeavesOut)
{
    std::vector<TrackId> tracks;
    for (const std::uint32_t first : {0U, 150U})
        for (std::uint32_t cylinder = first; cylinder < first + 10; ++cylinder)
            tracks.insert(tracks.end(), {{cylinder, 0}, {cylinder, 1}});
    const DiskFacts disk = diskOf(imageOf({.MaxCyl = 199, .MaxHead = 1}, tracks));
    const std::string row = "##########" + std::string(118, '.') + "\n";
    EXPECT_EQ(
        trackTableOf(disk),
        "Quorvane Disklens V0.4 - Tracks of file disk.vqd\n"
        "200 cylinders (0-199), 2 heads (0-1), 40 tracks, 80 blocks, encoder HVL (rev 1)\n"
        "DAMAGED: 360 tracks missing: 10.0-149.1, 160.0-199.1\n"
        "20 tracks and 124 missing tracks lie outside the cylinders 0-127 and heads 0-1 that the pictures show\n"
        "\n" +
            columns + "00.0-09.1 (20)     " + intactCells + "0        intact\n" + "10.0-149.1 (280)   " + missingCells +
            "150.0-159.1 (20)   " + intactCells + "0        intact\n" + "160.0-199.1 (80)   " + missingCells +
            "\n"
            "Cylinders across, heads down:\n"
            "          0         10        20        30        40        50        60        70        80        90"
            "        100       110       120\n"
            "          0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
            "1234567890123456789012345678901234567\n"
            "Head 0    " +
            row + "Head 1    " + row +
            "Key: # intact  F fuzzy  P protection  ~ noise  - unformatted  X damaged  . missing\n"
            "Only the cylinders 0-127 and heads 0-1 fit in the grid; the lines above list every track\n");

    const std::vector<std::string> states = trackStates(trackStatesJsonOf(disk));
    ASSERT_EQ(states.size(), 42U);
    EXPECT_EQ(states[20], R"({"type":"track_state","cyl":10,"head":0,"state":"missing","last_cyl":149,"last_head":1,)"
                          R"("count":280})");
    EXPECT_EQ(states[41], R"({"type":"track_state","cyl":160,"head":0,"state":"missing","last_cyl":199,"last_head":1,)"
                          R"("count":80})");
    EXPECT_TRUE(states[21].starts_with(R"({"type":"track_state","cyl":150,"head":0,"state":"intact","count":1,)"))
        << states[21];
}

// Every track of a range of 2^64, with a few recorded: a few lines, counted
// in full, and the pictures say how many they leave out.
TEST(TrackTable, ARangeOfBillionsTakesAFewLines)
{
    struct Case {
        std::vector<TrackId> tracks;
        std::vector<std::string> rows;
        std::vector<std::string> runs;  // the track_state objects of the missing tracks
        std::string undrawn;
    };
    const std::string lastTrack = R"("last_cyl":4294967295,"last_head":4294967295,)";
    const Case cases[] = {
        {{},
         {"00.0-4294967295.4294967295 (18446744073709551616) missing"},
         {R"({"type":"track_state","cyl":0,"head":0,"state":"missing",)" + lastTrack +
          R"("count":18446744073709551616})"},
         "18446744073709551360 missing tracks lie"},
        {{{0, 0}, {1, 5}, {0xFFFFFFFF, 0xFFFFFFFF}},
         {"00.0 intact", "00.1-01.4 (4294967300) missing", "01.5 intact",
          "01.6-4294967295.4294967294 (18446744069414584313) missing", "4294967295.4294967295 intact"},
         {R"({"type":"track_state","cyl":0,"head":1,"state":"missing","last_cyl":1,"last_head":4,"count":4294967300})",
          R"({"type":"track_state","cyl":1,"head":6,"state":"missing","last_cyl":4294967295,"last_head":4294967294,)"
          R"("count":18446744069414584313})"},
         "2 tracks and 18446744073709551358 missing tracks lie"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rows.front());
        const DiskFacts disk = diskOf(imageOf({.MaxCyl = 0xFFFFFFFF, .MaxHead = 0xFFFFFFFF}, test.tracks));
        const std::string table = trackTableOf(disk);
        EXPECT_EQ(namesAndStates(table), test.rows);
        EXPECT_NE(
            table.find("\n" + test.undrawn + " outside the cylinders 0-127 and heads 0-1 that the pictures show\n"),
            std::string::npos)
            << table;
        EXPECT_TRUE(table.ends_with("\nOnly the cylinders 0-127 and heads 0-1 fit in the grid; the lines above list "
                                    "every track\n"))
            << table;
        std::vector<std::string> runs;
        for (const std::string& state : trackStates(trackStatesJsonOf(disk)))
            if (state.find(R"("state":"missing")") != std::string::npos)
                runs.push_back(state);
        EXPECT_EQ(runs, test.runs);
    }
}

// A run of missing tracks ends at every recorded track, one outside INFO's
// range too, so that the lines keep cylinder and head order.
TEST(TrackTable, RunsOfMissingTracksEndAtEveryRecordedTrack)
{
    struct Case {
        Info range;
        std::vector<TrackId> tracks;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // A head outside the range, between two of its tracks.
        {{.MaxCyl = 3, .MaxHead = 0},
         {{1, 1}, {3, 0}},
         {"00.0-01.0 (2) missing", "01.1 intact", "02.0 missing", "03.0 intact"}},
        // Tracks before, inside and after a range that starts past cylinder 0 and head 0.
        {{.MinCyl = 2, .MaxCyl = 4, .MinHead = 1, .MaxHead = 2},
         {{0, 0}, {3, 2}, {9, 0}},
         {"00.0 intact", "02.1-03.1 (3) missing", "03.2 intact", "04.1-04.2 (2) missing", "09.0 intact"}},
        // The range's last track recorded; a head before the range's own in its cylinder.
        {{.MaxCyl = 1, .MinHead = 1, .MaxHead = 1}, {{1, 0}, {1, 1}}, {"00.1 missing", "01.0-01.1 (2) intact"}},
        // A head past the range's own on its last cylinder.
        {{.MaxCyl = 1, .MaxHead = 0}, {{1, 1}}, {"00.0-01.0 (2) missing", "01.1 intact"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.rows.front());
        EXPECT_EQ(namesAndStates(trackTableOf(diskOf(imageOf(test.range, test.tracks)))), test.rows);
    }
}

// Small ranges with tracks recorded in and around them at random: the rows
// hold each recorded track and each missing track of the range once, in
// cylinder and head order, and no two runs of missing tracks touch.
TEST(TrackTable, RowsHoldEveryTrackOnceInOrder)
{
    std::uint32_t seed = 12345;
    const auto below = [&](std::uint32_t bound) {
        seed = seed * 1103515245U + 12345U;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 300; ++round) {
        Info range{};
        range.MinCyl = below(4);
        range.MaxCyl = range.MinCyl + below(4);
        range.MinHead = below(3);
        range.MaxHead = range.MinHead + below(3);
        // Every place of cylinders 0-7 and heads 0-4 in cylinder and head order, and whether it is recorded.
        std::vector<TrackId> tracks;
        std::vector<std::pair<std::uint64_t, bool>> expected;
        for (std::uint32_t cylinder = 0; cylinder < 8; ++cylinder)
            for (std::uint32_t head = 0; head < 5; ++head) {
                const TrackId id{cylinder, head};
                const bool declared = cylinder >= range.MinCyl && cylinder <= range.MaxCyl && head >= range.MinHead &&
                                      head <= range.MaxHead;
                if (below(4) == 0) {
                    tracks.push_back(id);
                    expected.emplace_back(id.key(), true);
                } else if (declared) {
                    expected.emplace_back(id.key(), false);
                }
            }
        const DiskFacts disk = diskOf(imageOf(range, tracks));
        const std::vector<TrackRow> rows = trackRows(disk);
        std::vector<std::pair<std::uint64_t, bool>> listed;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const TrackRow& row = rows[index];
            if (row.track != nullptr) {
                listed.emplace_back(row.track->id.key(), true);
                continue;
            }
            ASSERT_TRUE(index + 1 == rows.size() || rows[index + 1].track != nullptr) << "round " << round;
            std::uint64_t count = 0;
            for (std::uint32_t cylinder = row.first.cylinder; cylinder <= row.last.cylinder; ++cylinder)
                for (std::uint32_t head = range.MinHead; head <= range.MaxHead; ++head)
                    if (const TrackId id{cylinder, head}; id.key() >= row.first.key() && id.key() <= row.last.key()) {
                        listed.emplace_back(id.key(), false);
                        ++count;
                    }
            EXPECT_EQ(trackCount(row), std::to_string(count)) << "round " << round;
        }
        ASSERT_EQ(listed, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace disklens::testing
