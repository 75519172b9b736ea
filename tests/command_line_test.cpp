#include "listing_capture.h"

#include "builder/image_builder.h"
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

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
        directory = fs::temp_directory_path() / ("disklens-cli-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        image = (directory / "a.vqd").string();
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
    const std::string missing = (directory / "missing.vqd").string();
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
        std::string call;
        for (const std::string& argument : test.arguments)
            call += " '" + argument + "'";
        SCOPED_TRACE("disklens" + call);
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
    const std::string output = (directory / "out.txt").string();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{image, output, "extra"}, std::vector<std::string>{image, output, "-d"}}) {
        const CommandResult result = runTool(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(readFile(output), banner(image) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n");
    }
}

TEST_F(CommandLine, FileErrors)
{
    const std::string unwritable = (directory / "no-such-folder" / "out.txt").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    const std::vector<Case> cases = {
        {{directory.string()}, "Could not open input file '" + directory.string() + "'\n"},
        {{directory.string(), "-d"}, "Could not open input file '" + directory.string() + "'\n"},
        {{image, unwritable}, "Could not open output file '" + unwritable + "'\n"},
        {{image, "/dev/full"}, "Could not write output file '/dev/full'\n"},
        {{"/proc/self/mem"}, "Could not read input file '/proc/self/mem'\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.front());
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, test.standardError);
    }
}

TEST_F(CommandLine, RefusesToListOverTheImageItself)
{
    const Bytes original = optionProbeImage();
    fs::create_symlink(image, directory / "link.vqd");
    const std::string sameFile[] = {image, (directory / "." / "a.vqd").string(), (directory / "link.vqd").string()};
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
    const std::string longImage = (deep / "image.vqd").string();
    ASSERT_GT(longImage.size(), 300u);
    fs::copy_file(image, longImage);
    const CommandResult result = runTool({longImage});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, banner(longImage) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n");
}

TEST_F(CommandLine, ReportsAListingThatCouldNotBeWrittenToStandardOutput)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::string name = "disklens";
    std::vector<char*> argv{name.data(), image.data()};
    std::FILE* standardError = std::tmpfile();
    const int status = runCommand(argv, full, standardError);
    std::fclose(full);
    std::rewind(standardError);
    char message[128] = {};
    const std::size_t got = std::fread(message, 1, sizeof message - 1, standardError);
    std::fclose(standardError);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(std::string(message, got), "Could not write to standard output\n");
}

}  // namespace
}  // namespace disklens::testing
