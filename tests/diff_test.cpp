// --diff and --check --digest on images of one disk built with the builder:
// each verdict with its whole report, the exit statuses, and a content
// digest that is the same exactly when --diff says IDENTICAL or SAME.
#include "check_json.h"
#include "listing_capture.h"
#include "pipes.h"

#include "builder/image_builder.h"
#include "common/crc32.h"
#include "common/sanitizers.h"
#include "common/sha256.h"
#include "content/content.h"
#include "driver/block_reader.h"
#include "driver/driver.h"
#include "examples/benchmark_image.h"
#include "listeners/content/content_listener.h"
#include "platform/files.h"
#include "writers/comparison/comparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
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
    bool thirdBlock11 = false;    // track 01.1 with a block after the two it shares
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
        second = join(
            {dataElement(1, sync), dataElement(5, pseudoRandom(16, variant.fuzzySeed)), dataElement(2, sector, 2)});
    const std::uint8_t value = track == 5 ? variant.gapValue : 0x4E;
    std::vector<Descriptor> blocks = {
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
    if (track == 3 && variant.thirdBlock11)
        blocks.push_back(blocks.front());
    return blocks;
}

Bytes testDisk(const Variant& variant)
{
    Bytes images;
    Bytes blocks;
    Bytes interleaved;
    for (std::uint32_t track = 0; track < 2 * cylinders; ++track) {
        if (track == 4 && variant.withoutTrack20)
            continue;
        const std::vector<Descriptor> descriptors = trackBlocks(track, variant);
        const Bytes block = dataBlock(descriptors, variant.streams);
        const std::uint32_t key = variant.firstKey + track;
        const Bytes image = record("IMGE", imageBody({.Cyl = track / 2,
                                                      .Head = track % 2,
                                                      .DensType = track == 1 ? variant.density01 : 2,
                                                      .Size = 12668,
                                                      .DataBits = 88 * 16,
                                                      .GapBits = 448,
                                                      .Bits = 88 * 16 + 448,
                                                      .BlockCnt = static_cast<std::uint32_t>(descriptors.size()),
                                                      .Flag = track == 1 ? 1u : 0u,
                                                      .DataID = key}));
        const Bytes data = dataRecord(
            block, key,
            {.BitSize = 88 * 16 + 448,
             .CRC = track == 3 && variant.damagedBlock11 ? std::optional<std::uint32_t>(0xBAD) : std::nullopt});
        append(images, image);
        append(blocks, data);
        append(interleaved, join({image, data}));
    }
    Bytes disk = join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2,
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

// The cases the written form must get right. Streams may point into a
// block's descriptors, and are read from the bytes there as the file stores
// them: track 00.0's descriptor 0 holds both its streams: its BlkBits and
// GapBits, 21 04 ab cd 12 34 00 00, are a data stream (a sync element of 4
// bytes and the stream's end), its CType, 21 40 00 00, a forward gap list and
// an empty backward one. Descriptor 1's GapVal, 22 08 e5 00, is its forward
// gap list (a gap value element), and its data stream is the 00 that begins
// descriptor 0's EType. Converted to host order first, as the listing has
// them, they read otherwise. The same content `inDescriptors` or not, laid
// out after the descriptors. Besides: an empty block of a track that counts
// blocks, a noise track, a track of no block, one whose bits add up to 2^32,
// which is not unformatted, and a block of a track that counts none.
Bytes writtenFormCases(bool inDescriptors)
{
    const auto at = [&](std::uint32_t offset) { return inDescriptors ? std::optional(offset) : std::nullopt; };
    const auto unless = [&](const Bytes& stream) { return inDescriptors ? Bytes{} : stream; };
    const Bytes block = dataBlock({
        {.BlkBits = 0x2104ABCD,
         .GapBits = 0x12340000,
         .GapOfs = at(12),
         .CType = 0x21400000,
         .EType = 1,
         .Flg = 3,
         .GapVal = 0x4E,
         .DataOfs = at(0),
         .gapStream = unless(join({stream({gapElement(1, 0x40)}), stream({})})),
         .dataStream = unless(stream({dataElement(1, {0xAB, 0xCD, 0x12, 0x34})}))},
        {.GapOfs = at(56),
         .EType = 2,
         .Flg = 1,
         .GapVal = 0x2208E500,
         .DataOfs = at(16),
         .gapStream = unless(stream({gapValue(8, 0xE5)})),
         .dataStream = unless(stream({}))},
        {.BlkBits = 64, .EType = 2, .dataStream = stream({dataElement(2, pseudoRandom(8, 1))})},
    });
    const Bytes noiseBlock = dataBlock({{.BlkBits = 32, .dataStream = stream({dataElement(4, pseudoRandom(4, 2))})}});
    const Bytes wrappingBits = dataBlock({{.BlkBits = 0x80000000, .GapBits = 0x80000000, .dataStream = stream({})}});
    return join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2, .MaxCyl = 2, .MaxHead = 1})),
                 record("IMGE", imageBody({.Cyl = 0, .Head = 0, .BlockCnt = 3, .DataID = 1})), dataRecord(block, 1),
                 record("IMGE", imageBody({.Cyl = 0, .Head = 1, .BlockCnt = 2, .DataID = 2})), dataRecord({}, 2),
                 record("IMGE", imageBody({.Cyl = 1, .Head = 0, .DensType = 1, .BlockCnt = 1, .DataID = 3})),
                 dataRecord(noiseBlock, 3), record("IMGE", imageBody({.Cyl = 1, .Head = 1, .DataID = 4})),
                 record("IMGE", imageBody({.Cyl = 2, .Head = 0, .BlockCnt = 1, .DataID = 5})),
                 dataRecord(wrappingBits, 5), record("IMGE", imageBody({.Cyl = 2, .Head = 1, .DataID = 6})),
                 dataRecord(wrappingBits, 6)});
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
        {"another stamp",
         {.date = 20270101},
         {},
         0,
         ": the image description differs in Stamp; the extension description differs in VQD_File_CRC\n"},
        {"another record order",
         {.recordsGrouped = true},
         {},
         0,
         ": the extension description differs in VQD_File_CRC; records in another order\n"},
        {"other data keys",
         {.firstKey = 20},
         {},
         0,
         ": the extension description differs in VQD_File_CRC; other data keys\n"},
        {"streams laid out in another order",
         {.streams = StreamOrder::reversed},
         {},
         0,
         ": the extension description differs in VQD_File_CRC; streams laid out otherwise\n"},
        {"another read of a fuzzy area",
         {.fuzzySeed = 41},
         {},
         0,
         ": the extension description differs in VQD_File_CRC; fuzzy elements that hold other bytes\n"},
        {"another read of a fuzzy area, compared exactly",
         {.fuzzySeed = 41},
         {"--exact"},
         1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  00.1: block 1: data element 1 (Fuzzy), byte 0: fc against c2\n"},
        {"a data byte",
         {.dataByte = 0x11},
         {},
         1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  01.0: block 1: data element 1 (Data), byte 5: ea against 11\n"},
        {"a gap value",
         {.gapValue = 0x4F},
         {},
         1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  02.1: block 0: forward gap element 1: Data size 8 value 4e against Data size 8 value 4f\n"},
        {"a density",
         {.density01 = 3},
         {},
         1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  00.1: density 2 (Auto) against 3 (Copylock Amiga)\n"},
        {"a missing track",
         {.withoutTrack20 = true},
         {},
         1,
         ": 1 of 6 tracks differs; the second image is damaged; the extension description differs in VQD_File_CRC\n"
         "  image: damaged in the second image: 1 track missing: 02.0\n"
         "  02.0: only in the first image\n"},
        {"a block more",
         {.thirdBlock11 = true},
         {},
         1,
         ": 1 of 6 tracks differs; the extension description differs in VQD_File_CRC\n"
         "  01.1: block count 2 against 3; block 2: only in the second image\n"},
        {"a damaged block",
         {.damagedBlock11 = true},
         {},
         1,
         ": 1 of 6 tracks differs; the second image is damaged; the extension description differs in VQD_File_CRC\n"
         "  image: damaged in the second image: 1 problem; first at 1081: invalid CRC in DATA record\n"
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
        EXPECT_EQ(result.standardOutput,
                  std::string(wordOf(test.status, test.report)) + " " + first + " " + second + test.report);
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

// A stream that points into the descriptors is content as the file stores it:
// the image is intact, and holds the content of one whose streams lie after its
// descriptors, with the same digest.
TEST_F(Diff, StreamsInTheDescriptorAreaAreReadAsTheFileStoresThem)
{
    writeFile(first, writtenFormCases(true));
    writeFile(second, writtenFormCases(false));
    const CommandResult result = runTool({"--diff", first, second});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "SAME " + first + " " + second + ": streams laid out otherwise\n");

    const CommandResult check = runTool({"--check", "--digest", "--json", first, second});
    const std::size_t firstEnd = check.standardOutput.find('\n');
    const std::string firstLine = check.standardOutput.substr(0, firstEnd);
    const std::string secondLine = check.standardOutput.substr(firstEnd + 1);
    EXPECT_EQ(jsonString(firstLine, "verdict"), "notes") << firstLine;
    EXPECT_EQ(jsonString(firstLine, "content_digest"), jsonString(secondLine, "content_digest"));
    EXPECT_EQ(jsonString(firstLine, "content_digest").size(), 64u) << firstLine;
}

// Two copies of one damaged image are the same bytes, and the report says
// what those bytes are.
TEST_F(Diff, AnIdenticalCopyOfADamagedImageIsCalledDamaged)
{
    writeFile(first, testDisk({.damagedBlock11 = true}));
    writeFile(second, testDisk({.damagedBlock11 = true}));
    const CommandResult result = runTool({"--diff", first, second});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput,
              "IDENTICAL " + first + " " + second +
                  ": both images are damaged\n"
                  "  image: damaged in both images: 1 problem; first at 1081: invalid CRC in DATA record\n");
}

TEST_F(Diff, ForProgramsInThePublishedSchema)
{
    writeFile(second, testDisk({.dataByte = 0x11}));
    const CommandResult result = runTool({"--diff", "--json", first, second});
    EXPECT_EQ(result.status, 1);
    const std::string image =
        R"(","path_utf8":true,"size":)" + std::to_string(fs::file_size(first)) + R"(,"verdict":"notes"})";
    // Windows' paths have backslashes, which JSON escapes.
    const auto inJson = [](std::string path) {
        for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2))
            path.insert(at, 1, '\\');
        return path;
    };
    EXPECT_EQ(result.standardOutput,
              R"({"type":"comparison","schema":4,"first":{"path":")" + inJson(first) + image +
                  R"(,"second":{"path":")" + inJson(second) + image +
                  R"(,"result":"different","exact":false,"tracks":6,"differing_tracks":1,"metadata":["VQD_File_CRC"],)"
                  R"("layout":[],"message":"1 of 6 tracks differs; the extension description differs in VQD_File_CRC"})"
                  "\n"
                  R"({"type":"track_difference","cyl":1,"head":0,"differences":[{"kind":"payload_byte","block":1,)"
                  R"("stream":"data","element":1,"element_type":2,"byte":5,"first":234,"second":17,)"
                  R"("message":"block 1: data element 1 (Data), byte 5: ea against 11"}]})"
                  "\n");
#ifndef _WIN32
    // Every case's report, and the digests of a check, validate; python3 runs on the build machine only.
    std::string reports;
    for (const DiffCase& test : diffCases()) {
        writeFile(second, testDisk(test.second));
        std::vector<std::string> arguments = {"--diff", "--json"};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        arguments.insert(arguments.end(), {first, second});
        reports += runTool(arguments).standardOutput;
        reports += runTool({"--check", "--digest", "--json", second}).standardOutput;
    }
    const std::string file = pathOf("reports.jsonl");
    writeFile(file, Bytes(reports.begin(), reports.end()));
    const std::string command = schemaValidationOf(file);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
}

// An image that cannot be read, or is not one, and a report that cannot be
// written are trouble: status 2, never 1, which means "different".
TEST_F(Diff, TroubleIsStatus2)
{
    const std::string missing = pathOf("missing.vqd");
    const std::string empty = pathOf("empty.vqd");
    const std::string notes = pathOf("notes.txt");
    writeFile(empty, {});
    writeFile(notes, text("not an image\n"));
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    std::vector<Case> cases = {
        {{first, missing}, "Could not open input file '" + missing + "'\n"},
        {{missing, missing},
         "Could not open input file '" + missing + "'\nCould not open input file '" + missing + "'\n"},
        {{utf8Path(directory), first}, "Could not open input file '" + utf8Path(directory) + "'\n"},
        {{empty, first}, "Could not compare '" + empty + "': not a VQD image: it is empty\n"},
        {{first, notes},
         "Could not compare '" + notes +
             "': not a VQD image: it does not begin with a record header of a known kind\n"},
    };
#ifndef _WIN32  // Wine reads /proc/self/mem of its host with another error
    if (const std::optional<std::string> unreadable = unreadableFilePath())
        cases.push_back(
            {{first, *unreadable}, "Could not read input file '" + *unreadable + "': Input/output error\n"});
#endif
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0] + " " + test.arguments[1]);
        const CommandResult result = runTool({"--diff", test.arguments[0], test.arguments[1]});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, test.standardError);
    }
    if (const std::optional<std::string> full = fullDevicePath()) {
        std::string name = "disklens";
        std::string option = "--diff";
        std::vector<char*> argv{name.data(), option.data(), first.data(), first.data()};
        std::FILE* standardOutput = openFile(full->c_str(), "w");
        std::FILE* standardError = temporaryStream();
        EXPECT_EQ(runCommand(argv, standardOutput, standardError), 2);
        EXPECT_EQ(contentsOf(standardError), "Could not write to standard output\n");
        std::fclose(standardOutput);
        std::fclose(standardError);
    }
}

// A pipe's size is unknown, but --diff reads it to its end all the same: what
// hides past a record id of zero bytes is damage there as in a file.
TEST_F(Diff, AnImageFromAPipeIsJudgedAsFromAFile)
{
    const Bytes intact = testDisk({});
    const std::string hidden = pathOf("hidden.vqd");
    writeFile(hidden, join({intact, Bytes(12, 0), record("ZOLT", {})}));
    NamedPipe pipe(utf8Path(directory));
    std::thread feeder([&] { pipe.feed(hidden); });
    const CommandResult result = runTool({"--diff", first, pipe.path()});
    feeder.join();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput,
              "DIFFERENT " + first + " " + pipe.path() +
                  ": 0 of 6 tracks differ; the second image is damaged\n"
                  "  image: damaged in the second image: nonzero bytes after a record id that begins with a zero "
                  "byte at " +
                  std::to_string(intact.size()) + "\n");
}

// A pipe cannot be opened again for its blocks: the tracks that differ are
// named without where their blocks differ, and nothing waits for a writer.
TEST_F(Diff, TheBlocksOfAPipeAreNotReadAgain)
{
    writeFile(second, testDisk({.dataByte = 0x11}));
    NamedPipe pipe(utf8Path(directory));
    std::thread feeder([&] { pipe.feed(second); });
    const CommandResult result = runTool({"--diff", first, pipe.path()});
    feeder.join();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardOutput, "DIFFERENT " + first + " " + pipe.path() +
                                         ": 1 of 6 tracks differs; the extension description differs in "
                                         "VQD_File_CRC\n  01.0: the blocks differ\n");
}

// "-" is standard input, on either side, whether a file or a pipe stands
// there; it is not opened again for its blocks.
TEST_F(Diff, StandardInputIsEitherImage)
{
    writeFile(second, testDisk({.dataByte = 0x11}));
    const CommandResult fromFile = runExecutable({"--diff", "-", second}, {.standardInputPath = first});
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_EQ(fromFile.standardOutput, systemLineEnds("DIFFERENT - " + second +
                                                      ": 1 of 6 tracks differs; the extension description differs in "
                                                      "VQD_File_CRC\n  01.0: the blocks differ\n"));
    EXPECT_EQ(fromFile.standardError, "");

    NamedPipe pipe(utf8Path(directory));
    std::thread feeder([&] { pipe.feed(first); });
    const CommandResult fromPipe = runExecutable({"--diff", first, "-"}, {.standardInputPath = pipe.path()});
    feeder.join();
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.standardOutput, systemLineEnds("IDENTICAL " + first + " -\n"));
    EXPECT_EQ(fromPipe.standardError, "");
}

// A block is read again where the first reading found it, and only if it is
// still the block found there: a file changed since describes nothing.
TEST_F(Diff, ABlockReadAgainIsTheOneFirstRead)
{
    const Bytes image = testDisk({});
    ContentListener content(ContentListener::FuzzyBytes::notContent);
    ImageInput input = memoryInput(image);
    runListing(input, "", content);
    const TrackContent* track = content.content().find({1, 0});
    ASSERT_NE(track, nullptr);
    BlockBytes block;
    BlockReader unchanged(first.c_str());
    EXPECT_TRUE(unchanged.read(track->location, block));
    writeFile(second, testDisk({.dataByte = 0x11}));  // the same layout, another byte in that block
    BlockReader changed(second.c_str());
    EXPECT_FALSE(changed.read(track->location, block));
}

// Once --diff is given, a usage error is status 2 as well; before it, the
// listing's status 1 stands, and so does --check's.
TEST_F(Diff, UsageErrorsOfItsOwnAreStatus2)
{
    const std::string usage = "Usage: Disklens --diff [--json] [--exact] first.vqd second.vqd\n";
    const auto error = [&](const std::string& message) { return "Quorvane Disklens V0.4 - " + message + "\n" + usage; };
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardError;
    };
    const std::vector<Case> cases = {
        {{"--diff"}, 2, error("You must specify the two images to compare")},
        {{"--diff", first}, 2, error("You must specify the two images to compare")},
        {{"--diff", first, first, first}, 2, error("Too many files: two images to compare")},
        {{"--diff", "-", "-"}, 2, error("Standard input (-) can be only one of the two images")},
        {{"--diff", first, "--bogus", first}, 2, error("Invalid line option\nunknown option '--bogus'")},
        {{"--diff", first, "--exat", first},
         2,
         error("Invalid line option\nunknown option '--exat' (did you mean --exact?)")},
        {{"--diff", "-d", first, first}, 2, error("--diff takes no options but --json and --exact")},
        {{"--diff", first, first, "--quiet"},
         2,
         error("--quiet, --strict, --jobs, --files-from, --null, --digest, --manifest and --html go with --check")},
        {{"--diff", "--check", first, first},
         2,
         error("--diff and --check cannot go together: give only one of --check, --tracks, --map, --diff, --report and "
               "--profile-of")},
        {{"--exact", first, first},
         1,
         "Quorvane Disklens V0.4 - --exact goes with --diff\nUsage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n"},
    };
    for (const Case& test : cases) {
        std::string call;
        for (const std::string& argument : test.arguments)
            call += " " + argument;
        SCOPED_TRACE(call);
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, test.standardError);
    }
    // Its options stand anywhere among the paths.
    EXPECT_EQ(runTool({"--diff", first, "--json", first}).standardOutput.substr(0, 23), R"({"type":"comparison","s)");
}

// Two images of any size cost their tracks' summaries, not their bytes.
TEST_F(Diff, TwoLargeImagesInBoundedMemory)
{
    const std::string large = pathOf("large.vqd");
    const std::string restamped = pathOf("restamped.vqd");
    for (const auto& [path, userId] : {std::pair{large, 0u}, std::pair{restamped, 9u}}) {
        std::FILE* file = openFile(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(writeBenchmarkImage(file, std::uint64_t{64} << 20, {.userId = userId}));
        std::fclose(file);
    }
    const CommandResult result = runExecutable({"--diff", large, restamped});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput,
              systemLineEnds("SAME " + large + " " + restamped +
                             ": the image description differs in UserId; the extension description differs in "
                             "VQD_File_CRC\n"));
#ifndef DISKLENS_ADDRESS_SANITIZER  // which keeps freed memory, and shadows all of it
    const long allowedKiB = 32L * 1024;
    EXPECT_LE(result.peakResidentKiB, allowedKiB) << "peak resident memory in KiB";
#endif
}

// schema/content_digest.md is enough to compute the digest: a program of
// its own, written from it, gives what the tool gives for intact images.
TEST_F(Diff, AnotherProgramComputesTheSameDigestFromItsDescription)
{
#ifdef _WIN32
    GTEST_SKIP() << "python3 runs on the build machine";
#else
    std::vector<std::string> images = {"examples/hvl-floppy.vqd", "examples/zolt-floppy.vqd",
                                       pathOf("in-descriptors.vqd"), pathOf("after-descriptors.vqd")};
    writeFile(images[2], writtenFormCases(true));
    writeFile(images[3], writtenFormCases(false));
    for (const DiffCase& test : diffCases()) {
        if (test.second.withoutTrack20 || test.second.damagedBlock11)
            continue;
        images.push_back(pathOf("case" + std::to_string(images.size()) + ".vqd"));
        writeFile(images.back(), testDisk(test.second));
    }
    std::string expected;
    std::string arguments;
    for (const std::string& image : images) {
        const CommandResult check = runTool({"--check", "--digest", "--json", image});
        expected += jsonString(check.standardOutput, "content_digest") + "  " + image + "\n";
        arguments += " " + image;
    }
    const std::string output = pathOf("digests.txt");
    const std::string command =
        std::string(DISKLENS_PYTHON) + " tests/content/content_digest.py" + arguments + " > " + output;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readFile(output), expected);
#endif
}

}  // namespace
}  // namespace disklens::testing
