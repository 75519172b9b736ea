// The JSON listing: one object for each item the text listing shows, in the
// same order, valid against the published schema for every example, every
// hostile image and every damaged image of the sweeps.
#include "listing_capture.h"
#include "map_capture.h"

#include "builder/image_builder.h"
#include "checks/listing_checks.h"
#include "common/byte_order.h"
#include "driver/driver.h"
#include "examples/example_images.h"
#include "examples/hostile_images.h"
#include "listeners/json/json_listing.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// Lists an image held in memory under the given options and returns the JSON text. The flush comes
// before the return because the output may still hold bytes that have not reached the string.
std::string jsonListingOf(const Bytes& image, RunOptions options, std::string_view path = "image.vqd")
{
    std::string json;
    Output out = memoryOutput(json, 4096);
    JsonListing listing(out, options);
    ImageInput input = memoryInput(image);
    runListing(input, path, listing);
    flushOutput(out);
    return json;
}

RunOptions optionsOf(unsigned bits)
{
    // The bits fill the first three members in order: 3 is binary 011 and gives {true, true,
    // false}, which for the sweeps below means data and images dumped and noise kept.
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// Every image the tests know, damaged in every way the sweeps damage them,
// with the options to list each one under.
std::vector<std::pair<Bytes, RunOptions>> imagesToList()
{
    std::vector<std::pair<Bytes, RunOptions>> images;
    std::vector<ExampleImage> all = exampleImages();
    for (ExampleImage& hostile : hostileImages())
        all.push_back(std::move(hostile));
    // The undamaged images, hostile ones included, go under all eight combinations of the three
    // options.
    for (const ExampleImage& image : all)
        for (unsigned bits = 0; bits < 8; ++bits)
            images.emplace_back(image.bytes, optionsOf(bits));
    // Only the examples are cut and changed, and only under optionsOf(3), which keeps the sweep's
    // size down: an example of 100 bytes adds 100 cut images and 400 changed ones.
    for (const ExampleImage& example : exampleImages()) {
        // Starts at the empty file and stops one byte short of the whole example, which the loop
        // above has already added.
        for (std::size_t length = 0; length < example.bytes.size(); ++length)
            images.emplace_back(Bytes(example.bytes.begin(), example.bytes.begin() + static_cast<long>(length)),
                                optionsOf(3));
        for (std::size_t position = 0; position < example.bytes.size(); ++position)
            for (const std::uint8_t value : {0x00, 0x21, 0x7F, 0xFF}) {
                // A fresh copy for each value, so that an image has one changed byte at most.
                // Where the byte already had that value the image equals the example.
                Bytes changed = example.bytes;
                changed[position] = value;
                images.emplace_back(std::move(changed), optionsOf(3));
            }
    }
    return images;
}

TEST(JsonListing, ShowsWhatTheTextListingShowsInTheSameOrder)
{
    for (const auto& [image, options] : imagesToList()) {
        // Both listings get the same image, options and name; the name is the default path of
        // jsonListingOf, so it must stay the same in both places.
        const std::string json = jsonListingOf(image, options);
        const ListingResult text = listImageNamed(image, options, "image.vqd");
        ASSERT_EQ(jsonLinesProblem(json), "") << json;
        ASSERT_EQ(jsonListingItems(json), textListingItems(text.text)) << text.text << json;
        // The summary's count must equal the number of problem lines in the text. The comma after
        // the number is part of the search, so that a count of 1 does not match 12.
        ASSERT_NE(json.find(",\"problems\":" + std::to_string(countProblemLines(text.text)) + ","), std::string::npos)
            << json;
    }
}

TEST(JsonListing, EveryObjectValidatesAgainstThePublishedSchema)
{
#ifdef _WIN32
    GTEST_SKIP() << "python3 and its jsonschema module run on the build machine, not under Windows; the objects "
                    "come from the same code there, and CI parses the Windows executable's listing with jq";
#endif
    // A set, because the sweeps give the same objects over and over; the validator then reads each
    // distinct line once.
    std::set<std::string> lines;
    // Splits a listing into its objects, each kept with its line feed. It relies on the last
    // object ending in one too: end + 1 then equals json.size() and the loop stops.
    const auto addLines = [&](const std::string& json) {
        for (std::size_t start = 0; start < json.size();) {
            const std::size_t end = json.find('\n', start);
            lines.insert(json.substr(start, end + 1 - start));
            start = end + 1;
        }
    };
    for (const auto& [image, options] : imagesToList()) {
        addLines(jsonListingOf(image, options));
        // --tracks --json, once an image.
        if (options.dumpData && options.dumpImages && !options.skipNoise)
            addLines(trackStatesJsonOf(diskOf(image)));
    }
    // --tracks --json of runs of missing tracks past 2^32, and of one of all 2^64.
    const Bytes everyTrack =
        join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0xFFFFFFFF, .MaxHead = 0xFFFFFFFF}))});
    // With no IMGE record all tracks are missing: 2^32 cylinders of 2^32 heads make 2^64, one more
    // than a 64-bit count can hold.
    addLines(trackStatesJsonOf(diskOf(everyTrack)));
    // One track that is present splits that single run into a run before it and a run after it.
    addLines(trackStatesJsonOf(diskOf(join({everyTrack, record("IMGE", imageBody({.Cyl = 1, .Head = 5}))}))));
    // One path is valid UTF-8 with control, quote and backslash characters, the other is not
    // UTF-8, so that the schema meets both forms of the path. Each listing goes in whole, which
    // still puts one object on a line in the file.
    for (const std::string_view path : {std::string_view("caf\xc3\xa9 \xf0\x9f\x92\xbe\x1b[0m \"q\" \\.vqd"),
                                        std::string_view("latin1-\xe9\xff\xc0\xaf.vqd")})
        lines.insert(jsonListingOf({}, {}, path));
    const std::filesystem::path directory = scratchDirectory("disklens-json");
    const std::string file = utf8Path(directory / "lines.jsonl");
    {
        // The inner block closes the stream, so that the lines are all in the file before the
        // validator opens it.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : lines)
            out << line;
    }
    // The script, the schema and the refused examples have relative paths, so the test must run
    // from the folder that holds tests and schema.
    const std::string command =
        std::string(DISKLENS_PYTHON) +
        " tests/json/validate_json_lines.py schema/listing.schema.json --refused tests/json/refused.json " + file;
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(directory);
    EXPECT_EQ(status, 0) << command << " (it needs python3 with its jsonschema module)";
}

TEST(JsonListing, PathsAreValidJsonWhateverTheirBytes)
{
    struct Case {
        std::string_view path;
        std::string written;
    };
    const Case cases[] = {
        {"plain/a.vqd", R"("path":"plain/a.vqd","path_utf8":true,)"},
        {"q\"b\\s.vqd", R"("path":"q\"b\\s.vqd","path_utf8":true,)"},
        {"esc\x1b]0;t\x07\n\x7f.vqd", R"("path":"esc\u001b]0;t\u0007\u000a\u007f.vqd","path_utf8":true,)"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x92\xbe", R"("path":"caf\u00e9 \u65e5 \ud83d\udcbe","path_utf8":true,)"},
        {"c1-\xc2\x9b.vqd", R"("path":"c1-\u009b.vqd","path_utf8":true,)"},
        {"bad-\xe9-\xc0\xaf-\xed\xa0\x80", R"("path":"bad-\ufffd-\ufffd\ufffd-\ufffd\ufffd\ufffd","path_utf8":false,)"
                                           R"("path_hex":"6261642de92dc0af2deda080",)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.written);
        // An empty image is enough, since the path is written whatever the image holds.
        const std::string json = jsonListingOf({}, {}, test.path);
        EXPECT_NE(json.find(test.written), std::string::npos) << json;
        EXPECT_EQ(jsonLinesProblem(json), "");
    }
}

TEST(JsonListing, DamageAndTheEndOfTheImage)
{
    // A record with no body is just its 12-byte header, which is why the listings below end at
    // position 12.
    const Bytes zolt = record("ZOLT", {});
    struct Case {
        const char* name;
        Bytes image;
        std::string lastLines;
    };
    // Only bytes other than zero after the end make cut_short true. With a second record hidden
    // behind four zero bytes the image has 28 bytes: the listing stops at 12, the first nonzero
    // byte is at 12 + 4 = 16, and 28 - 12 = 16 bytes trail. The invalid length is found at 12, but
    // the summary's position is 24, past that record's header.
    const Case cases[] = {
        {"a clean end", zolt,
         R"({"type":"summary","records":1,"blocks":0,"problems":0,"alarms":0,"cut_short":false,)"
         R"("end":"end_of_file","position":12})"
         "\n"},
        {"zero padding", join({zolt, Bytes(20, 0)}),
         R"({"type":"summary","records":1,"blocks":0,"problems":0,"alarms":0,"cut_short":false,"end":"zero_id",)"
         R"("position":12,"trailing_bytes":20})"
         "\n"},
        {"records hidden behind a zero byte", join({zolt, Bytes(4, 0), zolt}),
         R"({"type":"summary","records":1,"blocks":0,"problems":0,"alarms":0,"cut_short":true,"end":"zero_id",)"
         R"("position":12,"unread_nonzero_at":16,"trailing_bytes":16})"
         "\n"},
        {"a file cut inside a header", join({zolt, Bytes{'Z', 'O'}}),
         R"({"type":"summary","records":1,"blocks":0,"problems":0,"alarms":0,"cut_short":true,)"
         R"("end":"partial_header","position":12,"unread_nonzero_at":12,"trailing_bytes":2})"
         "\n"},
        {"a zero byte of padding, shorter than a header", join({zolt, Bytes{0}}),
         R"({"type":"summary","records":1,"blocks":0,"problems":0,"alarms":0,"cut_short":false,)"
         R"("end":"partial_header","position":12,"trailing_bytes":1})"
         "\n"},
        {"a length below 12", join({zolt, record("A\"\\\x01", {}, {.length = 3})}),
         R"({"type":"problem","problem":"invalid_length","position":12,)"
         R"("message":"Record A\"\\. at 12 has invalid length 3, listing stopped","record":"A\"\\.","length":3,)"
         R"("stops_listing":true})"
         "\n"
         R"({"type":"summary","records":1,"blocks":0,"problems":1,"alarms":0,"cut_short":true,"end":"damaged",)"
         R"("position":24})"
         "\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string json = jsonListingOf(test.image, {});
        // Only the end is compared, because the objects before it describe the records and are not
        // what this test is about.
        EXPECT_TRUE(json.ends_with(test.lastLines)) << json;
    }
}

// The text listing prints the labels back to back, each with its own blank
// (all but C64's); JSON gives each label alone.
TEST(JsonListing, PlatformLabelsWithoutTheirSeparator)
{
    // 99 has no label of its own and gives Unknown; 0 gives an empty label but keeps its place, so
    // that labels and numbers still match by index.
    const Bytes image = join({record("ZOLT", {}), record("INFO", infoBody({.Platform = {1, 8, 99, 0}}))});
    const std::string json = jsonListingOf(image, {});
    EXPECT_NE(json.find(R"("platforms":[1,8,99,0],"platform_labels":["Amiga","C64","Unknown",""],)"), std::string::npos)
        << json;
    EXPECT_NE(listImage(image).text.find("   Platform=Amiga C64Unknown \n"), std::string::npos);
}

// The listing counts no blocks for a key past 255, but the key still gives
// its block, and the problems of its DATA record, a track.
TEST(JsonListing, ABlockOfAKeyPastTheLargestNamesItsTrack)
{
    // The CRC of 5 does not fit the eight zero bytes, so the DATA record gives both a block and a
    // checksum problem to look for.
    const Bytes image = join({record("ZOLT", {}), record("IMGE", imageBody({.Cyl = 3, .Head = 1, .DataID = 300})),
                              dataRecord(Bytes(8, 0), 300, {.CRC = 5})});
    const std::string json = jsonListingOf(image, {.dumpData = true, .dumpImages = true});
    const std::size_t block = json.find(R"({"type":"block",)");
    ASSERT_NE(block, std::string::npos) << json;
    // Cut down to the one line, so that ends_with tests the block's own object.
    const std::string blockLine = json.substr(block, json.find('\n', block) - block);
    EXPECT_TRUE(blockLine.ends_with(R"(,"cyl":3,"head":1})")) << blockLine;
    const std::size_t checksum = json.find(R"({"type":"problem","problem":"block_checksum",)");
    ASSERT_NE(checksum, std::string::npos) << json;
    // The search stays inside the problem's line; the block's line also holds this cylinder and
    // head and would otherwise satisfy it.
    EXPECT_NE(json.substr(checksum, json.find('\n', checksum) - checksum).find(R"("cyl":3,"head":1)"),
              std::string::npos)
        << json;
}

TEST(JsonListing, ThroughTheExecutable)
{
    const std::string image = "examples/hvl-floppy.vqd";
    // JSON Lines are text: on Windows each line ends in CRLF, which JSON reads as white space.
    const std::string expected = systemLineEnds(readFile("examples/hvl-floppy.di.jsonl"));
    // The two runs spell and order the options differently and must give the same bytes, once on
    // standard output and once in a file.
    const CommandResult toStandardOutput = runExecutable({"--json", "-d", "-i", image});
    EXPECT_EQ(toStandardOutput.status, 0);
    EXPECT_EQ(toStandardOutput.standardOutput, expected);
    EXPECT_EQ(toStandardOutput.standardError, "");
    const std::filesystem::path directory = scratchDirectory("disklens-json");
    const std::string output = utf8Path(directory / "listing.jsonl");
    const CommandResult toFile = runExecutable({"-di", "--json", image, output});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(readFile(output), expected);
    std::filesystem::remove_all(directory);
    // Never over an image, as for the text listing.
    const CommandResult overImage = runExecutable({"--json", image, "examples/zolt-floppy.vqd"});
    // The refusal also protects the example that is named as output here, which other tests may
    // read.
    EXPECT_EQ(overImage.status, 2);
    EXPECT_EQ(overImage.standardError,
              systemLineEnds("Could not open output file 'examples/zolt-floppy.vqd': it is a disk image\n"));
}

}  // namespace
}  // namespace disklens::testing
