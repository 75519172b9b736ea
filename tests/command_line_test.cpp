#include "listing_capture.h"
#include "pipes.h"

#include "builder/image_builder.h"
#include "driver/driver.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using vqdbuild::Bytes;

const std::string usageLine = "Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n";

std::string usageError(const std::string& message)
{
    return "Quorvane Disklens V0.4 - " + message + "\n" + usageLine;
}

// A small image with one record of each kind that options select.
Bytes optionProbeImage()
{
    using namespace vqdbuild;
    return join({record("ZOLT", {}), record("IMGE", imageBody({.DataID = 1})), dataRecord(Bytes{1, 2, 3}, 9)});
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-cli");
        image = utf8Path(directory / "a.vqd");
        writeFile(image, optionProbeImage());
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string banner(const std::string& path) const
    {
        return "Quorvane Disklens V0.4 - Working on file " + path + "\n";
    }

    fs::path directory;
    std::string image;
};

TEST_F(CommandLine, ArgumentTable)
{
    const std::string missing = utf8Path(directory / "missing.vqd");
    const std::string zolt = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";
    const std::string imge = "Record IMGE length=80";
    const std::string data = "Record DATA length=28";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardOutput;  // exact, or a part of it when `contains` is set
        std::string standardError;
        std::vector<std::string> contains{};
        std::vector<std::string> lacks{};
    };
    const std::vector<Case> cases = {
        {{}, 1, "", usageError("You must specify an input file")},
        {{"-x", image}, 1, "", usageError("Invalid line option")},
        {{"-x", missing}, 1, "", usageError("Invalid line option")},
        {{"--", image}, 1, "", usageError("Invalid line option")},
        {{"-d-i", image}, 1, "", usageError("Invalid line option")},
        // A long option is named, with the nearest known one where one is near.
        {{"--chek", image}, 1, "", usageError("unknown option '--chek' (did you mean --check?)")},
        {{"--jsno=1", image}, 1, "", usageError("unknown option '--jsno' (did you mean --json?)")},
        {{"--d", image}, 1, "", usageError("unknown option '--d' (did you mean -d?)")},
        {{"--bogus", image}, 1, "", usageError("unknown option '--bogus'")},
        {{"--x\x1b]0;t\x07", image}, 1, "", usageError("unknown option '--x?]0;t?'")},
        {{"--json=yes", image}, 1, "", usageError("--json takes no value")},
        {{"-d", "-i"}, 1, "", usageError("You must specify an input file")},
        {{missing, "-d"}, 2, "", "Could not open input file '" + missing + "'\n"},
        {{image, "-d"}, 1, "", "Misplaced option flag"},
        {{"", image}, 2, "", "Could not open input file ''\n"},
        {{image}, 0, banner(image) + zolt, ""},
        {{"-", image}, 0, banner(image) + zolt, ""},
        {{"-d", image}, 0, "", "", {zolt, data}, {imge}},
        {{"-i", image}, 0, "", "", {zolt, imge}, {data}},
        {{"-din", image}, 0, "", "", {zolt, imge, data}},
        {{"-ddd", "-", "-ii", image}, 0, "", "", {zolt, imge, data}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(callOf(test.arguments));
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, test.standardError);
        if (test.contains.empty() && test.lacks.empty()) {
            EXPECT_EQ(result.standardOutput, test.standardOutput);
        } else {
            EXPECT_EQ(result.standardOutput.rfind(banner(image), 0), 0u);
            for (const std::string& part : test.contains)
                EXPECT_NE(result.standardOutput.find(part), std::string::npos) << part;
            for (const std::string& part : test.lacks)
                EXPECT_EQ(result.standardOutput.find(part), std::string::npos) << part;
        }
    }
}

TEST_F(CommandLine, ListsIntoTheOutputFileAndIgnoresWhatFollows)
{
    const std::string output = utf8Path(directory / "out.txt");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{image, output, "extra"}, std::vector<std::string>{image, output, "-d"}}) {
        const CommandResult result = runTool(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
        // A text file: on Windows its lines end in CRLF.
        EXPECT_EQ(readFile(output), systemLineEnds(banner(image) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n"));
    }
}

TEST_F(CommandLine, FileErrors)
{
    const std::string folder = utf8Path(directory);
    const std::string unwritable = utf8Path(directory / "no-such-folder" / "out.txt");
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    std::vector<Case> cases = {
        {{folder}, "Could not open input file '" + folder + "'\n"},
        {{folder, "-d"}, "Could not open input file '" + folder + "'\n"},
        {{image, unwritable}, "Could not open output file '" + unwritable + "'\n"},
    };
    if (const std::optional<std::string> full = fullDevicePath())
        cases.push_back({{image, *full}, "Could not write output file '" + *full + "'\n"});
    if (const std::optional<std::string> unreadable = unreadableFilePath())
        cases.push_back({{*unreadable}, "Could not read input file '" + *unreadable + "'\n"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.back());
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, test.standardError);
    }
    if (!fullDevicePath() || !unreadableFilePath())
        GTEST_SKIP() << "Windows has no device that is always full and no file that opens but cannot be read";
}

TEST_F(CommandLine, RefusesToListOverTheImageItself)
{
    const Bytes original = optionProbeImage();
    fs::create_hard_link(directory / "a.vqd", directory / "hard-link.vqd");
    std::vector<std::string> sameFile = {image, utf8Path(directory / "." / "a.vqd"),
                                         utf8Path(directory / "hard-link.vqd")};
#ifdef _WIN32
    // Another spelling of the same name: forward slashes, and letters in the
    // other case, since Windows' file names are not case-sensitive.
    // Windows makes symbolic links only with rights that a user does not have by default.
    sameFile.push_back(utf8Path(directory.generic_wstring() + L"/A.VQD"));
#else
    fs::create_symlink(image, directory / "link.vqd");
    sameFile.push_back(utf8Path(directory / "link.vqd"));
#endif
    for (const std::string& output : sameFile) {
        SCOPED_TRACE(output);
        const CommandResult result = runTool({"-di", image, output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, "Could not open output file '" + output + "': it is the input file\n");
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(readFile(image), std::string(original.begin(), original.end()));
    }
}

TEST_F(CommandLine, AcceptsPathsOfAnyLength)
{
    fs::path deep = directory;
    for (int level = 0; level < 6; ++level)
        deep /= std::string(60, static_cast<char>('a' + level));
    fs::create_directories(deep);
    const std::string longImage = utf8Path(deep / "image.vqd");
    ASSERT_GT(longImage.size(), 300u);
    fs::copy_file(directory / "a.vqd", deep / "image.vqd");
    const CommandResult result = runTool({longImage});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, banner(longImage) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n");
    // Level by level: MinGW's runtime walks no folder whose path is longer
    // than 260 characters, so TearDown's remove_all would fail on Windows.
    fs::remove(deep / "image.vqd");
    for (; deep != directory; deep = deep.parent_path())
        fs::remove(deep);
}

TEST_F(CommandLine, ReportsAListingThatCouldNotBeWrittenToStandardOutput)
{
    std::vector<std::FILE*> unwritable{brokenPipeStream()};
    if (const std::optional<std::string> full = fullDevicePath())
        unwritable.push_back(openFile(full->c_str(), "w"));
    for (std::FILE* stream : unwritable) {
        ASSERT_NE(stream, nullptr);
        std::string name = "disklens";
        std::vector<char*> argv{name.data(), image.data()};
        std::FILE* standardError = temporaryStream();
        const int status = runCommand(argv, stream, standardError);
        std::fclose(stream);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(contentsOf(standardError), "Could not write to standard output\n");
        std::fclose(standardError);
    }
}

// --check takes its options anywhere among the paths, as GNU tools do, and
// "--" ends them; its usage errors show its own usage line.
TEST_F(CommandLine, CheckOptionsStandAnywhereAmongThePaths)
{
    const std::string checkUsage = "Usage: Disklens --check [--quiet] [--strict] [--json] [--jobs N] "
                                   "[--files-from LIST] [--null] [--digest] [--manifest FILE] [--html REPORT.html] "
                                   "[--against EARLIER.jsonl] [--profile PROFILE.json] PATH...\n";
    const auto checkError = [&](const std::string& message) {
        return "Quorvane Disklens V0.4 - " + message + "\n" + checkUsage;
    };
    // Damaged, so that --quiet still reports it.
    const std::string damaged = utf8Path(directory / "damaged.vqd");
    writeFile(damaged, vqdbuild::record("ZOLT", {}, {.crc = 1}));
    const std::string dashed = utf8Path(directory / "--dashed.vqd");
    writeFile(dashed, vqdbuild::record("ZOLT", {}, {.crc = 1}));
    const std::string jobs = "--jobs takes a number from 1 to 1024";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardError;
        std::size_t reportLines;  // when the check runs
    };
    const std::vector<Case> cases = {
        {{"--check", damaged, "--quiet"}, 3, "", 2},
        {{"--check", "--quiet", damaged}, 3, "", 2},
        {{"--check", damaged, damaged, "--json"}, 3, "", 3},
        {{"--check", "--", dashed}, 3, "", 2},
        {{"--check", damaged, "--", "--quiet"}, 4, "", 3},
        {{"--check", "--jobs", "0", image}, 1, checkError(jobs), 0},
        {{"--check", image, "--jobs", "abc"}, 1, checkError(jobs), 0},
        {{"--check", "--jobs=1025", image}, 1, checkError(jobs), 0},
        {{"--check", image, "--jobs"}, 1, checkError(jobs), 0},
        {{"--check"}, 1, checkError("You must specify an image or a folder to check"), 0},
        {{"--check", image, "-d"}, 1, checkError("--check reads every image as -d -i do, and takes no letters"), 0},
        {{"--check", "--null", image}, 1, checkError("--null goes with --files-from"), 0},
        {{"--check", image, "--quite"}, 1, checkError("unknown option '--quite' (did you mean --quiet?)"), 0},
        {{"--check", image, "--manifest"},
         1,
         checkError("--manifest needs the path of the file to write the manifest to"),
         0},
        // The listing keeps its rules: its options come before its paths.
        {{image, "--check"}, 1, "Misplaced option flag", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(callOf(test.arguments));
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, test.standardError);
        EXPECT_EQ(
            static_cast<std::size_t>(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n')),
            test.reportLines)
            << result.standardOutput;
    }
}

}  // namespace
}  // namespace disklens::testing
