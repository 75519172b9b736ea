// --tracks and --map from the command line: their usage errors, their files,
// and that neither ever writes over an image.
#include "check_json.h"
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

// Expected output is compared whole with these texts, so rewording a usage line in the tool means
// rewording it here too. The help test spells out its own copy, because there the two picture
// modes share one paragraph and the second is indented.
const std::string tracksUsage = "Usage: Disklens --tracks [--json] vqd_file [output_file]\n";
const std::string mapUsage = "Usage: Disklens --map svg_file vqd_file\n";
const std::string checkUsage = "Usage: Disklens --check [--quiet] [--strict] [--json] [--jobs N] [--files-from LIST] "
                               "[--null] [--digest] [--manifest FILE] [--html REPORT.html] [--against EARLIER.jsonl] "
                               "[--profile PROFILE.json] PATH...\n";
// The message lists the whole group whichever option was given: `--strict` alone beside `--map`
// gets all of it.
const std::string checkOnly =
    "--quiet, --strict, --jobs, --files-from, --null, --digest, --manifest and --html go with --check";

// Names the two modes given.
std::string notTogether(const std::string& first, const std::string& second)
{
    // The order is that of the command line, and the usage that follows belongs to the mode given
    // first: `--map a.svg --tracks` names --map first and ends in the usage of --map.
    return first + " and " + second +
           " cannot go together: give only one of --check, --tracks, --map, --diff, --report and --profile-of";
}

// Only the message gets a line end here, since each usage text brings its own.
std::string usageError(const std::string& message, const std::string& usage)
{
    return "Quorvane Disklens V0.4 - " + message + "\n" + usage;
}

// Gives each test a fresh folder with two images and removes it afterwards, so a test may damage
// or add files without touching the next one.
class PictureCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-map");
        image = pathOf("a.vqd");
        // Both files hold the same bytes on purpose: when the tool refuses one as its input and
        // the other as a disk image, the difference can only come from which file it is, not from
        // its content.
        otherImage = pathOf("b.vqd");
        writeFile(image, imageBytes);
        writeFile(otherImage, imageBytes);
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const { return utf8Path(directory / name); }

    // A track whose data block runs past the end of the file.
    const Bytes imageBytes =
        join({record("ZOLT", {}), record("IMGE", imageBody({.Size = 9, .BlockCnt = 1, .DataID = 1})),
              dataRecord(Bytes(8, 0), 1, {.BlockSize = 64})});
    fs::path directory;
    std::string image;
    std::string otherImage;
};

// Each call must fail with status 1, print nothing on standard output and give exactly one message
// with the usage of the mode concerned.
TEST_F(PictureCommand, UsageErrors)
{
    const std::string svg = pathOf("a.svg");
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    // Several cases differ only in order. In `--map -d image` the word after --map begins with a
    // dash and is not taken for the SVG path, while in `--tracks image -d` the option comes after
    // the image and is misplaced rather than refused as a listing option.
    const Case cases[] = {
        {{"--map"}, usageError("--map needs the path of the SVG file to write", mapUsage)},
        {{"--map", "-d", image}, usageError("--map needs the path of the SVG file to write", mapUsage)},
        {{"--map", svg}, usageError("You must specify an input file", mapUsage)},
        {{"--tracks"}, usageError("You must specify an input file", tracksUsage)},
        {{"--tracks", "--map", svg, image}, usageError(notTogether("--tracks", "--map"), tracksUsage)},
        {{"--map", svg, "--tracks", image}, usageError(notTogether("--map", "--tracks"), mapUsage)},
        {{"--check", "--map", svg, image}, usageError(notTogether("--check", "--map"), checkUsage)},
        {{"--map", svg, "--strict", image}, usageError(checkOnly, mapUsage)},
        {{"--tracks", "-d", image}, usageError("--tracks and --map take none of the listing's options", tracksUsage)},
        {{"--json", "--map", svg, image},
         usageError("--tracks and --map take none of the listing's options", mapUsage)},
        {{"--map", svg, "-x", image}, usageError("Invalid line option", mapUsage)},
        {{"--map", svg, "--map", pathOf("b.svg"), image}, usageError("--map can be given only once", mapUsage)},
        {{"--map", svg, image, otherImage}, usageError("Too many files: one image", mapUsage)},
        {{"--tracks", image, pathOf("t.txt"), "extra"},
         usageError("Too many files: one image and one output file", tracksUsage)},
        {{"--tracks", image, "-d"}, usageError("Misplaced option flag", tracksUsage)},
    };
    for (const Case& test : cases) {
        std::string call;
        for (const std::string& argument : test.arguments)
            call += " " + argument;
        SCOPED_TRACE("disklens" + call);
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, test.standardError);
    }
    // Most cases name this path, so its absence shows that the arguments are judged before an
    // output file is created.
    EXPECT_FALSE(fs::exists(svg));
}

// Damage is a finding about the image and no failure of the command, so both modes still deliver
// their picture and return 0.
TEST_F(PictureCommand, ADamagedImageGetsItsPicturesWithStatus0)
{
    const CommandResult table = runTool({"--tracks", image});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.standardError, "");
    // The block's body starts at 120 and claims 64 bytes, which would end at 184, but only 8 were
    // written and the file ends at 128. The track is therefore counted while its block is not: 1
    // track, 0 blocks.
    EXPECT_TRUE(table.standardOutput.starts_with("Quorvane Disklens V0.4 - Tracks of file " + image +
                                                 "\ncylinders 0-0, heads 0-0, 1 track, 0 blocks, no INFO record read\n"
                                                 "DAMAGED: 1 problem, 1 damaged track, reading stopped early: DATA "
                                                 "block at 120 BlockSize=64 runs past the end of the file at 128"))
        << table.standardOutput;

    const std::string tracks = pathOf("a.tracks.txt");
    const CommandResult intoFile = runTool({"--tracks", image, tracks});
    EXPECT_EQ(intoFile.status, 0);
    EXPECT_EQ(intoFile.standardOutput, "");
    // runTool captures standard output in binary, with plain line ends, but the table's file gets
    // those of the system; the expected text is converted before the two are compared.
    EXPECT_EQ(readFile(tracks), systemLineEnds(table.standardOutput));

    const std::string svg = pathOf("a.svg");
    const CommandResult map = runTool({"--map", svg, image});
    EXPECT_EQ(map.status, 0);
    EXPECT_EQ(map.standardOutput, "");
    EXPECT_EQ(map.standardError, "");
    const std::string picture = readFile(svg);
    // Unlike the table, the SVG is expected with plain line ends on every system, so nothing is
    // converted here.
    EXPECT_TRUE(picture.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ")) << picture.substr(0, 80);
    EXPECT_TRUE(picture.ends_with("</svg>\n"));
    EXPECT_NE(picture.find("<g class=\"verdict-damaged\">"), std::string::npos);
}

// File errors give status 2, apart from the 1 of usage errors, and whatever was refused must leave
// both images byte for byte as they were.
TEST_F(PictureCommand, FileErrorsAndNeverOverAnImage)
{
    // A second name for the same file: comparing paths would miss it, so the refusal has to rest
    // on the file's identity. Writing through the link would destroy the image being read.
    fs::create_hard_link(directory / "a.vqd", directory / "link.vqd");
    const std::string link = pathOf("link.vqd");
    // The folder is not created, so the error must name it as the cause.
    const std::string unwritable = pathOf("no-folder/a.svg");
    const std::string folder = utf8Path(directory);
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    std::vector<Case> cases = {
        {{"--map", image, image}, "Could not open output file '" + image + "': it is the input file\n"},
        {{"--map", link, image}, "Could not open output file '" + link + "': it is the input file\n"},
        {{"--map", otherImage, image}, "Could not open output file '" + otherImage + "': it is a disk image\n"},
        {{"--tracks", image, otherImage}, "Could not open output file '" + otherImage + "': it is a disk image\n"},
        {{"--map", unwritable, image}, "Could not open output file '" + unwritable + "': its folder does not exist\n"},
        {{"--map", pathOf("a.svg"), pathOf("missing.vqd")},
         "Could not open input file '" + pathOf("missing.vqd") + "'\n"},
        {{"--map", pathOf("a.svg"), folder}, "Could not open input file '" + folder + "'\n"},
    };
    // This device can be opened but takes no bytes, so the failure shows up only on writing and
    // the message says write instead of open. Where the system has no such device the two cases
    // are left out.
    if (const std::optional<std::string> full = fullDevicePath()) {
        cases.push_back({{"--map", *full, image}, "Could not write output file '" + *full + "'\n"});
        cases.push_back({{"--tracks", image, *full}, "Could not write output file '" + *full + "'\n"});
    }
#ifndef _WIN32  // Wine reads /proc/self/mem of its host with another error
    if (const std::optional<std::string> unreadable = unreadableFilePath())
        cases.push_back(
            {{"--tracks", *unreadable}, "Could not read input file '" + *unreadable + "': Input/output error\n"});
#endif
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[1]);
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, test.standardError);
    }
    // Checked after all the cases, so an image emptied by any refused call would show here.
    const std::string kept(imageBytes.begin(), imageBytes.end());
    EXPECT_EQ(readFile(image), kept);
    EXPECT_EQ(readFile(otherImage), kept);

    // disklens --tracks a.vqd >> a.vqd
    const CommandResult appended = runExecutable({"--tracks", image}, {.standardOutputPath = image});
    // Needs a process of its own, because the tool has to find out that its real standard output
    // is the input file. Appending even one line would change the image, so the refusal must come
    // before any output.
    EXPECT_EQ(appended.status, 2);
    EXPECT_EQ(appended.standardError, systemLineEnds("Could not write to standard output: it is the input file\n"));
    EXPECT_EQ(readFile(image), kept);
}

// The table for programs: one object per line of the table, in its order,
// that together hold every track, and the verdict a check gives the same image.
TEST(TracksJson, GiveEveryTrackAndTheVerdictOfACheck)
{
    // A relative path: the tool has to be started from the folder that holds examples/.
    const std::string image = "examples/damaged-floppy.vqd";
    const CommandResult tracks = runExecutable({"--tracks", "--json", image});
    EXPECT_EQ(tracks.status, 0);
    const CommandResult check = runExecutable({"--check", "--json", image});
    // The track states are --check's own: --tracks gives each track whole.
    const std::string verdict =
        withoutMember(check.standardOutput.substr(0, check.standardOutput.find('\n') + 1), "track_states");
    ASSERT_TRUE(tracks.standardOutput.ends_with(verdict)) << tracks.standardOutput;
    // What precedes the verdict is the track lines alone. The assertion above has to stop the test
    // first, or this subtraction could go below zero and wrap.
    const std::string states = tracks.standardOutput.substr(0, tracks.standardOutput.size() - verdict.size());
    const std::string lineEnd = systemLineEnds("\n");
    // Counts are added up instead of lines, because one object can stand for a run of tracks.
    std::uint64_t counted = 0;
    for (std::size_t start = 0; start < states.size();) {
        const std::size_t end = states.find(lineEnd, start);
        const std::string object = states.substr(start, end - start);
        EXPECT_TRUE(object.starts_with(R"({"type":"track_state",)")) << object;
        const std::size_t count = object.find(R"("count":)");
        ASSERT_NE(count, std::string::npos) << object;
        // `"count":` is 8 characters long, so the number starts 8 past the match; stoull stops at
        // the brace after it.
        counted += std::stoull(object.substr(count + 8));
        start = end + lineEnd.size();
    }
    // 82 cylinders of two heads.
    EXPECT_EQ(counted, 164U);
    // A run names its first and last track, both included. Cylinder 15 head 0 is a run of one and
    // repeats itself as the last; 80/0 to 81/1 covers two cylinders of two heads, so its count is
    // 4.
    EXPECT_NE(states.find(R"({"type":"track_state","cyl":15,"head":0,"state":"missing","last_cyl":15,"last_head":0,)"
                          R"("count":1})"),
              std::string::npos);
    EXPECT_NE(states.find(R"({"type":"track_state","cyl":80,"head":0,"state":"missing","last_cyl":81,"last_head":1,)"
                          R"("count":4})"),
              std::string::npos);
    EXPECT_NE(states.find(R"("state":"damaged")"), std::string::npos);
}

TEST(PictureHelp, NamesBothModes)
{
    const CommandResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each text starts with a line end, so it matches only at the start of a line and not where
    // another paragraph mentions the option.
    for (const char* line :
         {"\nUsage: Disklens --tracks [--json] vqd_file [output_file]\n       Disklens --map svg_file vqd_file\n",
          "\n  --tracks ", "\n  --map svg_file\n"})
        EXPECT_NE(help.standardOutput.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace disklens::testing
