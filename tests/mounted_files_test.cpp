// Files whose reads fail past an offset, on the tests' own FUSE mount, as a
// disk's do at a bad sector: every mode that judges gives the one verdict of
// a file that cannot be read whole, with its reason; and a file that is no
// image is read no further than its first header, so that reading on would
// meet the failure.
#include "fuse_mount.h"
#include "listing_capture.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

class MountedFiles : public ::testing::Test {
protected:
    void SetUp() override { directory = scratchDirectory("disklens-mounted"); }
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
};

// The last records of the example (its CTEI and CTEX records, after every
// track) lie past the failing offset: the tracks read are whole, and still no
// mode says "No damage found" or "ok".
TEST_F(MountedFiles, AReadErrorIsOneVerdictWithItsReasonInEveryMode)
{
    const std::string example = "examples/hvl-floppy.vqd";
    const std::string failingFrom = "1018";
    std::string whyNot;
    const auto mount = FuseMount::make(directory / "mount", {"1182", example, failingFrom}, whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    const std::string image = mount->image();
    const std::string map = utf8Path(directory / "map.svg");
    const std::string readError = "Could not read input file '" + image + "': Input/output error\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string inOutput;
        std::string standardError;
    };
    const std::string checked =
        "UNREADABLE " + image + " (Input/output error)\n1 image checked: 0 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n";
    const std::vector<Case> cases = {
        {{"--check", image}, 4, checked, ""},
        {{"--check", "--digest", image}, 4, checked, ""},
        {{"--check", "--json", image}, 4, R"("verdict":"unreadable","size":1182,"reason":"Input/output error")", ""},
        {{"--tracks", image}, 2, "\nUNREADABLE: Input/output error\n", readError},
        {{"--tracks", "--json", image},
         2,
         R"("verdict":"unreadable","size":1182,"reason":"Input/output error")",
         readError},
        {{"--map", map, image}, 2, "UNREADABLE: Input/output error", readError},
        {{"--diff", example, image}, 2, "", readError},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(callOf(test.arguments));
        const CommandResult result = runExecutable(test.arguments);
        EXPECT_EQ(result.status, test.status);
        const std::string output = test.arguments.front() == "--map" ? readFile(map) : result.standardOutput;
        EXPECT_NE(output.find(test.inOutput), std::string::npos) << output;
        EXPECT_EQ(output.find("No damage found"), std::string::npos);
        EXPECT_EQ(result.standardError, test.standardError);
    }
}

// A preallocated file, or a failed copy, holds zeros: it is no image by its
// first header, and a check or a picture reads no more of it. Reading on to
// look for a nonzero byte, as after an image's last record, would fail.
TEST_F(MountedFiles, AFileOfZerosIsJudgedByItsFirstHeader)
{
    std::string whyNot;
    const auto mount = FuseMount::make(directory / "mount", {std::to_string(16u << 20), "/dev/null", "65536"}, whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    const std::string image = mount->image();
    const std::string notAnImage = "not a VQD image: it does not begin with a record header of a known kind";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", image}, std::vector<std::string>{"--check", "--digest", image},
          std::vector<std::string>{"--tracks", image}}) {
        SCOPED_TRACE(callOf(arguments));
        const CommandResult result = runExecutable(arguments);
        EXPECT_EQ(result.status, arguments.front() == "--check" ? 4 : 0);
        EXPECT_NE(result.standardOutput.find(notAnImage), std::string::npos) << result.standardOutput;
        EXPECT_EQ(result.standardError, "");
    }
}

#endif

}  // namespace
}  // namespace disklens::testing
