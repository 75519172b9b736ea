// --check --manifest FILE: the lines sha256sum -c verifies, for every name
// whatever bytes it holds, checked against the real sha256sum; and a file
// that is never an image, a terminal or left half written in silence.
#include "check_json.h"
#include "child_process.h"
#include "pipes.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "common/sha256.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

// OK, and another file for each `user`.
Bytes soundImage(std::uint32_t user)
{
    return join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0, .MaxHead = 0, .UserId = user})),
                 record("IMGE", imageBody({.DataID = 1}))});
}

std::string sha256Of(const Bytes& bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return sha256Hex(hasher.finish());
}

class Manifest : public ::testing::Test {
protected:
    void SetUp() override { directory = scratchDirectory("disklens-manifest"); }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const { return utf8Path(directory / systemPath(name)); }

    fs::path directory;
};

#ifndef _WIN32
// The working folder for one test, and back.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path previous_;
};

// Names as they are given, relative, so that a leading dash or blank stays
// at the start of the manifest's path; the real sha256sum verifies them all.
TEST_F(Manifest, Sha256sumVerifiesEveryNameWhateverItsBytes)
{
    if (std::system("command -v sha256sum >/dev/null") != 0)
        GTEST_SKIP() << "needs sha256sum";
    struct Name {
        std::string name;
        std::string written;  // in the manifest's line, after "HEX  "
        bool escaped;         // the line begins with a backslash
    };
    const std::vector<Name> names = {
        {"plain.vqd", "plain.vqd", false},
        {"two  blanks.vqd", "two  blanks.vqd", false},
        {" leading blank.vqd", " leading blank.vqd", false},
        {"-leading-dash.vqd", "-leading-dash.vqd", false},
        {"--two-dashes.vqd", "--two-dashes.vqd", false},
        {"latin-1 \xe9t\xe9.vqd", "latin-1 \xe9t\xe9.vqd", false},
        {"tab\tand \x01.vqd", "tab\tand \x01.vqd", false},
        {"line\nend.vqd", "line\\nend.vqd", true},
        {"back\\slash.vqd", "back\\\\slash.vqd", true},
        {"carriage\rreturn.vqd", "carriage\\rreturn.vqd", true},
        {"\\all\r\n\\n.vqd", "\\\\all\\r\\n\\\\n.vqd", true},
        {"-", "./-", false},
    };
    const InFolder here(directory);
    std::vector<std::string> arguments = {"--check", "--manifest", "disks.sha256", "--"};
    std::string expected;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const Bytes image = soundImage(static_cast<std::uint32_t>(index));
        writeFile(names[index].name, image);
        arguments.push_back(names[index].name);
        expected += (names[index].escaped ? "\\" : "") + sha256Of(image) + "  " + names[index].written + "\n";
    }
    writeFile("damaged.vqd", record("ZOLT", {}, {.crc = 1}));
    expected += sha256Of(record("ZOLT", {}, {.crc = 1})) + "  damaged.vqd\n";
    arguments.push_back("damaged.vqd");
    writeFile("not-an-image.vqd", text("a list of disks\n"));
    arguments.push_back("not-an-image.vqd");

    const CommandResult result = runExecutable(arguments);
    EXPECT_EQ(result.status, 4);
    EXPECT_TRUE(result.standardOutput.ends_with(
        "\n14 images checked: 12 OK, 0 NOTES, 1 DAMAGED, 1 UNREADABLE; 1 left out of the manifest\n"))
        << result.standardOutput;
    EXPECT_EQ(readFile("disks.sha256"), expected);

    ASSERT_EQ(std::system("sha256sum --strict -c disks.sha256 > verified 2>&1"), 0) << readFile("verified");
    const std::string verified = readFile("verified");
    std::size_t passed = 0;
    for (std::size_t at = verified.find(": OK\n"); at != std::string::npos; at = verified.find(": OK\n", at + 1))
        ++passed;
    EXPECT_EQ(passed, names.size() + 1) << verified;
    // A changed image is the one that fails.
    writeFile("line\nend.vqd", soundImage(99));
    EXPECT_NE(std::system("sha256sum --strict --quiet -c disks.sha256 > verified 2>&1"), 0);
    EXPECT_EQ(readFile("verified"),
              "\\line\\nend.vqd: FAILED\nsha256sum: WARNING: 1 computed checksum did NOT match\n");
}
#endif

// The manifest's file is opened before any image is read, and only where no
// image is lost and no terminal gets raw bytes; an old manifest is written
// over, and a write that fails is said and is status 2.
TEST_F(Manifest, NeverAnImageAndNeverWrittenHalfInSilence)
{
    const std::string image = pathOf("image.vqd");
    const std::string other = pathOf("other.img");
    const std::string old = pathOf("old.sha256");
    writeFile(image, soundImage(1));
    writeFile(other, soundImage(2));
    writeFile(old, text("an old manifest\n"));
#ifdef _WIN32
    // Windows names folders with backslashes, which the line escapes.
    std::string escaped;
    for (const char byte : image)
        escaped += byte == '\\' ? std::string("\\\\") : std::string(1, byte);
    const std::string line = "\\" + sha256Of(soundImage(1)) + "  " + escaped + "\n";
#else
    const std::string line = sha256Of(soundImage(1)) + "  " + image + "\n";
#endif
    struct Case {
        const char* name;
        std::string manifest;
        int status;
        std::string standardError;
        std::string written;  // what the manifest's file holds after
    };
    std::vector<Case> cases = {
        {"an old manifest", old, 0, "", line},
        {"the image checked", image, 2, "Could not open output file '" + image + "': it is one of the images\n",
         readFile(image)},
        {"another image", other, 2, "Could not open output file '" + other + "': it is a disk image\n",
         readFile(other)},
    };
#ifndef _WIN32
    // On Windows every character device is a terminal to the C runtime, and refused as one.
    cases.push_back({"a device that takes no byte", "/dev/full", 2, "Could not write the manifest '/dev/full'\n", ""});
#endif
    std::string reports;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const CommandResult result = runExecutable({"--check", "--json", "--manifest", test.manifest, image});
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, systemLineEnds(test.standardError));
        if (test.status == 0) {
            reports += result.standardOutput;
            EXPECT_NE(result.standardOutput.find(
                          R"({"type":"check_summary","images":1,"ok":1,"notes":0,"damaged":0,"unreadable":0,)"
                          R"("left_out_of_manifest":0,"strict":false,"status":0,)"),
                      std::string::npos)
                << result.standardOutput;
        }
        if (test.manifest != "/dev/full") {
            EXPECT_EQ(readFile(test.manifest), test.written);
        }
    }
#ifndef _WIN32
    // python3 and its jsonschema module run on the build machine, not under Windows.
    const std::string reportFile = pathOf("report.jsonl");
    writeFile(reportFile, text(reports));
    const std::string validation = schemaValidationOf(reportFile);
    EXPECT_EQ(std::system(validation.c_str()), 0) << validation;

    const PseudoTerminal terminal = openPseudoTerminal(80);
    const std::string terminalPath = ::ptsname(terminal.controller);
    const CommandResult onTerminal = runExecutable({"--check", "--manifest", terminalPath, image});
    EXPECT_EQ(onTerminal.status, 2);
    EXPECT_EQ(onTerminal.standardError, "Could not open output file '" + terminalPath + "': it is a terminal\n");
    closeEnd(terminal.terminal);
    closeEnd(terminal.controller);
#endif
}

}  // namespace
}  // namespace disklens::testing
