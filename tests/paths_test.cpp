// Paths as users give them: names that are not ASCII, which Windows hands
// over in UTF-16, and Windows' own spellings of one path. Run through the
// built executable, so that each argument takes the way a user's does.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;

const std::string zoltLine = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";

std::string bannerOf(const std::string& path)
{
    return "Quorvane Disklens V0.4 - Working on file " + path + "\n";
}

class Paths : public ::testing::Test {
protected:
    void SetUp() override { directory = scratchDirectory("disklens-paths"); }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const { return utf8Path(directory / systemPath(name)); }

    fs::path directory;
};

TEST_F(Paths, NamesThatAreNotAsciiReachTheToolWhole)
{
    // Latin, CJK, Greek, and a character beyond U+FFFF (two UTF-16 units), with spaces to quote.
    const std::string names[] = {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.vqd",
                                 "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.vqd",
                                 "\xf0\x9f\x92\xbe disk image.vqd"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string image = pathOf(name);
        writeFile(image, vqdbuild::record("ZOLT", {}));
        const std::string listing = bannerOf(image) + zoltLine;

        const CommandResult toStandardOutput = runExecutable({image});
        EXPECT_EQ(toStandardOutput.status, 0);
        EXPECT_EQ(toStandardOutput.standardOutput, systemLineEnds(listing));

        // The listing is made under the very name given, and found by it.
        const std::string output = pathOf("listing " + name + ".txt");
        const CommandResult toFile = runExecutable({image, output});
        EXPECT_EQ(toFile.status, 0);
        EXPECT_EQ(toFile.standardError, "");
        EXPECT_TRUE(fs::is_regular_file(directory / systemPath("listing " + name + ".txt")));
        EXPECT_EQ(readFile(output), systemLineEnds(listing));

        const std::string missing = pathOf("missing " + name);
        const CommandResult notThere = runExecutable({missing});
        EXPECT_EQ(notThere.status, 2);
        EXPECT_EQ(notThere.standardError, systemLineEnds("Could not open input file '" + missing + "'\n"));
    }
}

TEST_F(Paths, WindowsSpellingsOfOnePath)
{
#ifndef _WIN32
    GTEST_SKIP() << "backslashes, drive letters and names that ignore letter case are Windows' own";
#endif
    const std::string committed = readFile("examples/zolt-floppy.txt");
    const std::string afterBanner = committed.substr(committed.find('\n') + 1);
    const fs::path absolute = fs::absolute("examples/zolt-floppy.vqd").make_preferred();
    ASSERT_EQ(absolute.native()[1], L':') << "a path with a drive letter";
    const std::string spellings[] = {"examples\\zolt-floppy.vqd", "EXAMPLES\\Zolt-Floppy.VQD", utf8Path(absolute),
                                     utf8Path(absolute.generic_wstring())};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        const CommandResult result = runExecutable({spelling});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, systemLineEnds(bannerOf(spelling) + afterBanner));
    }

    // Any of them names the image, so none is taken for the listing.
    const std::string image = pathOf("a.vqd");
    writeFile(image, vqdbuild::record("ZOLT", {}));
    const fs::path native = directory / "a.vqd";
    for (const std::string& output : {utf8Path(native.generic_wstring()), pathOf("A.VQD"), pathOf(".\\a.vqd")}) {
        SCOPED_TRACE(output);
        const CommandResult result = runExecutable({image, output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError,
                  systemLineEnds("Could not open output file '" + output + "': it is the input file\n"));
    }
    EXPECT_EQ(readFile(image).size(), 12u);
}

}  // namespace
}  // namespace disklens::testing
