// --diff and --check --digest on images of one disk built with the builder:
// each verdict with its whole report, the exit statuses, and a content
// digest that is the same exactly when --diff says IDENTICAL or SAME.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "common/crc32.h"
#include "common/sha256.h"
#include "examples/benchmark_image.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

// What sets one image of the test disk apart from another.
struct Variant {
    std::uint32_t date = 20261221;
    bool recordsGrouped = false;  // every IMGE record before the DATA records
    std::uint32_t firstKey = 1;
    StreamOrder streams = StreamOrder::asListed;
    std::uint32_t fuzzySeed = 40;
    std::optional<std::uint8_t> dataByte{};  // byte 5 of track 01.0's second sector
    std::uint8_t gapValue = 0x4E;            // in track 02.1's first gap
    std::uint32_t density01 = 2;             // of track 00.1
    bool withoutTrack20 = false;
    bool damagedBlock11 = false;  // track 01.1's block with a wrong checksum
};

constexpr std::uint32_t cylinders = 3;
const Bytes sync = {0x44, 0x89, 0x44, 0x89};

std::vector<Descriptor> trackBlocks(std::uint32_t track, const Variant& variant)
{
    Bytes sector = pseudoRandom(48, 100 + track);
    if (track == 2 && variant.dataByte)
        sector[5] = *variant.dataByte;
    Bytes second = join({dataElement(1, sync), dataElement(2, sector)});
    if (track == 1)  // track 00.1 holds a fuzzy area
        second = join({dataElement(1, sync), dataElement(5, pseudoRandom(16, variant.fuzzySeed)),
                       dataElement(2, sector, 2)});
    const std::uint8_t value = track == 5 ? variant.gapValue : 0x4E;
    return {
        {.BlkBits = 36 * 16,
         .GapBits = 192,
         .EType = 1,
         .Flg = 3,
         .GapVal = 0x4E,
         .gapStream = join({stream({gapElement(1, 64), gapValue(8, value)}), stream({gapElement(1, 32)})}),
         .dataStream = stream({dataElement(1, sync), dataElement(2, pseudoRandom(32, track))})},
        {.BlkBits = 52 * 16,
         .GapBits = 256,
         .EType = 1,
         .Flg = 1,
         .GapVal = 0x4E,
         .gapStream = stream({gapElement(1, 128)}),
         .dataStream = join({second, Bytes{0}})},
    };
}

Bytes testDisk(const Variant& variant)
{
    Bytes images;
    Bytes blocks;
    Bytes interleaved;
    for (std::uint32_t track = 0; track < 2 * cylinders; ++track) {
        if (track == 4 && variant.withoutTrack20)
            continue;
        const Bytes block = dataBlock(trackBlocks(track, variant), variant.streams);
        const std::uint32_t key = variant.firstKey + track;
        const Bytes image = record("IMGE", imageBody({.Cyl = track / 2,
                                                      .Head = track % 2,
                                                      .DensType = track == 1 ? variant.density01 : 2,
                                                      .Size = 12668,
                                                      .DataBits = 88 * 16,
                                                      .GapBits = 448,
                                                      .Bits = 88 * 16 + 448,
                                                      .BlockCnt = 2,
                                                      .Flag = track == 1 ? 1u : 0u,
                                                      .DataID = key}));
        const Bytes data = dataRecord(block, key,
                                      {.BitSize = 88 * 16 + 448,
                                       .CRC = track == 3 && variant.damagedBlock11
                                                  ? std::optional<std::uint32_t>(0xBAD)
                                                  : std::nullopt});
        append(images, image);
        append(blocks, data);
        append(interleaved, join({image, data}));
    }
    Bytes disk = join({record("ZOLT", {}),
                       record("INFO", infoBody({.Encoder = 2,
                                                .RelID = 77,
                                                .MaxCyl = cylinders - 1,
                                                .MaxHead = 1,
                                                .Date = variant.date,
                                                .Time = 93005120,
                                                .Platform = {1, 0, 0, 0},
                                                .UserId = 7}))});
    append(disk, variant.recordsGrouped ? join({images, blocks}) : interleaved);
    append(disk, record("CTEX", extensionTrackBody({.Track = 0, .FormatId = 1, .TrkSize = 12668})));
    append(disk, record("CTEI", extensionInfoBody({crc32Update(disk, 0), 2})));
    return disk;
}

class Diff : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-diff");
        first = pathOf("a.vqd");
        second = pathOf("b.vqd");
        writeFile(first, testDisk({}));
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const { return utf8Path(directory / name); }

    fs::path directory;
    std::string first;
    std::string second;
};

// The value of "name":"..." in a JSON line.
std::string jsonString(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos)
        return {};
    const std::size_t valueStart = start + key.size();
    return line.substr(valueStart, line.find('"', valueStart) - valueStart);
}

std::string sha256Of(const std::string& path)
{
    const std::string bytes = readFile(path);
    Sha256 hasher;
    hasher.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return sha256Hex(hasher.finish());
}

struct DiffCase {
    const char* name;
    Variant second;
    std::vector<std::string> options;
    int status;
    std::string report;  // after the first line's word and paths
};

// Every verdict, each on the one thing that sets the second image apart; the
// first line's words and the tracks named are the whole report.
const std::vector<DiffCase>& diffCases()
{
    static const std::vector<DiffCase> cases = {
        {"a byte-identical copy", {}, {}, 0, "\n"},
        {"another stamp", {.date = 20270101}, {}, 0,
         ": the image description differs in Stamp; the extension description differs in VQD_File_CRC\n"},
        {"another record order", {.recordsGrouped = true}, {}, 0,
         ": the extension description differs in VQD_File_CRC; records in another order\n"},
        {"other data keys", {.firstKey = 20}, {}, 0,
         ": the extension description differs in VQD_File_CRC; other data keys\n"},
        {"streams laid out in another order", {.streams = StreamOrder::reversed}, {}, 0,
         ": the extension description differs in VQD_File_CRC; streams laid out otherwise\n"},
        {"another read of a fuzzy area", {.fuzzySeed = 41}, {}, 0,
         ": the extension description differs in VQD_File_CRC; fuzzy elements that hold other bytes\n"},
        {"another read of a fuzzy area, compared exactly", {.fuzzySeed = 41}, {"--exact"}, 1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  00.1: block 1: data element 1 (Fuzzy), byte 0: fc against c2\n"},
        {"a data byte", {.dataByte = 0x11}, {}, 1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  01.0: block 1: data element 1 (Data), byte 5: ea against 11\n"},
        {"a gap value", {.gapValue = 0x4F}, {}, 1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  02.1: block 0: forward gap element 1: Data size 8 value 4e against Data size 8 value 4f\n"},
        {"a density", {.density01 = 3}, {}, 1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  00.1: density 2 (Auto) against 3 (Copylock Amiga)\n"},
        {"a missing track", {.withoutTrack20 = true}, {}, 1,
         ": 1 of 6 tracks differs; the second image is damaged; the extension description differs in VQD_File_CRC\n"
         "  image: damaged in the second image: 1 track missing: 02.0\n"
         "  02.0: only in the first image\n"},
        {"a damaged block", {.damagedBlock11 = true}, {}, 1,
         ": 1 of 6 tracks differs; the second image is damaged; the extension description differs in VQD_File_CRC\n"
         "  image: damaged in the second image: 1 problem, the first at 1081: invalid CRC in DATA record\n"
         "  01.1: damaged in the second image: invalid CRC in DATA record (block @1081)\n"},
    };
    return cases;
}

const char* wordOf(int status, const std::string& report)
{
    if (status == 1)
        return "DIFFERENT";
    return report == "\n" ? "IDENTICAL" : "SAME";
}

// The digests of --check --digest agree with --diff: the same exactly when
// it says IDENTICAL or SAME (never with --exact, which compares more), and
// the file's digest is the SHA-256 of its bytes.
TEST_F(Diff, EachVerdictWithItsWholeReportAndDigestsThatAgree)
{
    for (const DiffCase& test : diffCases()) {
        SCOPED_TRACE(test.name);
        writeFile(second, testDisk(test.second));
        std::vector<std::string> arguments = {"--diff"};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        arguments.insert(arguments.end(), {first, second});
        const CommandResult result = runTool(arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardOutput, std::string(wordOf(test.status, test.report)) + " " + first + " " + second +
                                             test.report);
        EXPECT_EQ(result.standardError, "");
        if (!test.options.empty())
            continue;

        const CommandResult check = runTool({"--check", "--digest", "--json", first, second});
        const std::size_t firstEnd = check.standardOutput.find('\n');
        const std::string firstLine = check.standardOutput.substr(0, firstEnd);
        const std::string secondLine = check.standardOutput.substr(firstEnd + 1);
        ASSERT_EQ(jsonString(firstLine, "content_digest").size(), 64u) << firstLine;
        ASSERT_EQ(jsonString(secondLine, "content_digest").size(), 64u) << secondLine;
        EXPECT_EQ(jsonString(firstLine, "content_digest") == jsonString(secondLine, "content_digest"),
                  result.status == 0);
        EXPECT_EQ(jsonString(firstLine, "sha256"), sha256Of(first));
        EXPECT_EQ(jsonString(secondLine, "sha256"), sha256Of(second));
    }
}

}  // namespace
}  // namespace disklens::testing
