// What the tool writes into: the file it opened, judged as it was opened, so
// that a link swapped in meanwhile is refused; never a device, a file the
// run reads or another of its outputs; and text told from anything else by
// its first 64 KiB. Through the built executable, with real files.
#include "child_process.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "examples/example_images.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

class Outputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-outputs");
        image = pathOf("disk.vqd");
        imageBytes = exampleImages().front().bytes;
        writeFile(image, imageBytes);
        report = pathOf("check.jsonl");
        const std::string checked = runExecutable({"--check", "--json", "--digest", image}).standardOutput;
        writeFile(report, Bytes(checked.begin(), checked.end()));
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const
    {
        return utf8Path(directory) + static_cast<char>(fs::path::preferred_separator) + name;
    }
    std::string imageText() const { return {imageBytes.begin(), imageBytes.end()}; }

    // Every mode that writes a file, given that file's path.
    std::vector<std::pair<const char*, std::vector<std::string>>> writers(const std::string& output) const
    {
        return {
            {"the listing", {"-d", "-i", image, output}},
            {"the JSON listing", {"--json", image, output}},
            {"the track table", {"--tracks", image, output}},
            {"the map", {"--map", output, image}},
            {"a check's manifest", {"--check", "--digest", "--manifest", output, image}},
            {"a check's page", {"--check", "--html", output, image}},
            {"a report's page", {"--report", output, report}},
        };
    }

    fs::path directory;
    std::string image;
    Bytes imageBytes;
    std::string report;
};

std::string refusedAs(const std::string& output, const std::string& reason)
{
    return systemLineEnds("Could not open output file '" + output + "': " + reason + "\n");
}

// The name is looked at as the file is opened: while another process swaps
// it between a text file and a link to the image, every mode either writes
// the text file or refuses the image, and the image is never written over.
TEST_F(Outputs, ALinkSwappedInWhileTheOutputIsOpenedIsNeverWrittenThrough)
{
#ifdef _WIN32
    GTEST_SKIP() << "links need privileges on Windows";
#else
    const std::string output = pathOf("out.txt");
    const std::string swapped = pathOf("swapped");
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool toLink = true; !done; toLink = !toLink) {
            std::error_code error;
            if (toLink)
                fs::create_symlink(image, swapped, error);
            else
                writeFile(swapped, text("notes\n"));
            fs::rename(swapped, output, error);
        }
    });
    int refused = 0;
    for (int round = 0; round < 300; ++round)
        for (const auto& [name, arguments] : writers(output)) {
            const CommandResult result = runExecutable(arguments);
            refused += result.status == 2 ? 1 : 0;
            if (readFile(image) != imageText()) {
                done = true;
                swapper.join();
                FAIL() << name << " wrote over the image in round " << round;
            }
        }
    done = true;
    swapper.join();
    EXPECT_GT(refused, 0);  // the swap was seen, and refused
#endif
}

// A device is never an output, by any name and as either standard stream;
// /dev/null, /dev/full and pipes are written to as they always were.
TEST_F(Outputs, ADeviceIsNeverAnOutput)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' devices are not files of a folder";
#else
    std::vector<std::string> devices = {"/dev/zero", "/dev/urandom"};
    // A disk holding the image, where the test may make one.
    const std::string backing = pathOf("loop-backing");
    writeFile(backing, imageBytes);
    std::string loop;
    if (std::FILE* made = popen(("losetup --find --show " + backing + " 2>/dev/null").c_str(), "r")) {
        char name[256] = {};
        if (std::fgets(name, sizeof name, made) != nullptr)
            loop = std::string(name, std::strcspn(name, "\n"));
        pclose(made);
    }
    if (!loop.empty())
        devices.push_back(loop);
    for (const std::string& device : devices) {
        for (const auto& [name, arguments] : writers(device)) {
            SCOPED_TRACE(std::string(name) + " into " + device);
            const CommandResult result = runExecutable(arguments);
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.standardError, refusedAs(device, "it is a device"));
        }
        SCOPED_TRACE(">> " + device);
        const CommandResult appended = runExecutable({"--check", image}, {.standardOutputPath = device});
        EXPECT_EQ(appended.status, 2);
        EXPECT_EQ(appended.standardError, "Could not write to standard output: it is a device\n");
        const CommandResult errors = runExecutable({"-d", image}, {.standardErrorPath = device});
        EXPECT_EQ(errors.status, 2);
        EXPECT_EQ(errors.standardOutput, "");
    }
    if (!loop.empty()) {
        std::system(("losetup -d " + loop).c_str());
        EXPECT_EQ(readFile(backing), imageText());
    } else {
        std::cout << "no loop device could be made: only character devices were tried\n";
    }
    // What keeps nothing is written to as before; /dev/full says it could not be.
    EXPECT_EQ(runExecutable({image, "/dev/null"}).status, 0);
    const CommandResult full = runExecutable({image, "/dev/full"});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.standardError, "Could not write output file '/dev/full'\n");
    EXPECT_EQ(runExecutable({"--check", image}, {.standardOutputPath = "/dev/null"}).status, 0);
#endif
}

// A regular file whose size says 0 is judged by what a read of it gives: an
// image there is refused, text is written over. It is served by a FUSE
// mount, which notes every write and truncation it is sent.
TEST_F(Outputs, AFileWhoseSizeSaysZeroIsJudgedByItsReading)
{
#ifdef _WIN32
    GTEST_SKIP() << "no FUSE on Windows";
#else
    if (::geteuid() != 0 || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
    struct Case {
        const char* name;
        Bytes content;
        bool writtenOver;
    };
    const Case cases[] = {{"an image", imageBytes, false}, {"text", text("notes\n"), true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path mount = directory / "sizeless";
        fs::create_directories(mount);
        const std::string content = pathOf("content");
        const std::string log = pathOf("log");
        writeFile(content, test.content);
        writeFile(log, {});
        const pid_t server = ::fork();
        if (server == 0) {
            ::execl(DISKLENS_PYTHON, DISKLENS_PYTHON, "tests/fuse/sizeless_mount.py", utf8Path(mount).c_str(),
                    content.c_str(), log.c_str(), nullptr);
            ::_exit(127);
        }
        const std::string output = utf8Path(mount / "out.txt");
        std::error_code error;
        for (int tries = 0; tries < 1000 && !fs::exists(output, error); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool mounted = fs::exists(output, error);
        const CommandResult result = mounted ? runExecutable({"--tracks", image, output}) : CommandResult{};
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        ::umount2(utf8Path(mount).c_str(), MNT_DETACH);
        if (!mounted)
            GTEST_SKIP() << "no FUSE mount could be made here";
        ASSERT_EQ(fs::file_size(content), test.content.size());
        EXPECT_EQ(result.status, test.writtenOver ? 0 : 2);
        if (test.writtenOver) {
            EXPECT_NE(readFile(log).find("write"), std::string::npos);
        } else {
            EXPECT_EQ(result.standardError, refusedAs(output, "it is a disk image"));
            EXPECT_EQ(readFile(log), "");
        }
    }
#endif
}

// No file the run reads is one of its outputs, under whatever name it was
// read; and no two outputs are one file, but standard output and standard
// error (`> log 2>&1`).
TEST_F(Outputs, TheRunsInputsAndOutputsAreEachOneFile)
{
    const std::string list = pathOf("list.txt");
    writeFile(list, text(image + "\n"));
    const std::string earlier = pathOf("earlier.jsonl");
    const std::string reported = readFile(report);
    writeFile(earlier, Bytes(reported.begin(), reported.end()));
    const std::string profile = pathOf("good.profile");
    const std::string profiled = runExecutable({"--profile-of", image}).standardOutput;
    writeFile(profile, Bytes(profiled.begin(), profiled.end()));
    const std::string log = pathOf("log.txt");
    const std::string other = pathOf("other.txt");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ChildSetup setup;
        std::string output;  // refused, and left as it was
        std::string reason;
    };
    const Case cases[] = {
        {"--files-from list --manifest list",
         {"--check", "--digest", "--files-from", list, "--manifest", list},
         {},
         list,
         "it is the list of files"},
        {"--files-from list --html list",
         {"--check", "--files-from", list, "--html", list},
         {},
         list,
         "it is the list of files"},
        {"--files-from - --manifest list < list",
         {"--check", "--digest", "--files-from", "-", "--manifest", list},
         {.standardInputPath = list},
         list,
         "it is the list of files"},
        {"--against earlier --manifest earlier",
         {"--check", "--digest", "--against", earlier, "--manifest", earlier, image},
         {},
         earlier,
         "it is the earlier check's report"},
        {"--report earlier - < earlier",
         {"--report", earlier, "-"},
         {.standardInputPath = earlier},
         earlier,
         "it is one of the check reports"},
        {"--report check.html --against earlier check",
         {"--report", earlier, "--against", earlier, report},
         {},
         earlier,
         "it is the earlier check's report"},
        {"--profile good.profile --html good.profile",
         {"--check", "--profile", profile, "--html", profile, image},
         {},
         profile,
         "it is the profile"},
        {"--manifest log --html log",
         {"--check", "--digest", "--html", log, "--manifest", log, image},
         {},
         log,
         "it is also the HTML report"},
        {"--manifest log > log",
         {"--check", "--digest", "--manifest", log, image},
         {.standardOutputPath = log},
         log,
         "it is also standard output"},
        {"--html log 2> log",
         {"--check", "--html", log, image},
         {.standardErrorPath = log},
         log,
         "it is also standard error"},
        {"a.vqd log 2> log", {image, log}, {.standardErrorPath = log}, log, "it is also standard error"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeFile(log, text("kept\n"));
        const std::string kept = readFile(test.output);
        const CommandResult result = runExecutable(test.arguments, test.setup);
        EXPECT_EQ(result.status, 2);
        const std::string message = refusedAs(test.output, test.reason);
        if (test.setup.standardErrorPath.empty()) {
            EXPECT_EQ(result.standardError, message);
            EXPECT_EQ(readFile(test.output), kept);
        } else {
            EXPECT_EQ(readFile(test.output), kept + message);  // the message is all that is added
        }
    }
    // Standard output and standard error share a file, and /dev/null takes every output.
    writeFile(log, {});
    EXPECT_EQ(runExecutable({"--check", image}, {.standardOutputPath = log, .standardErrorToOutput = true}).status, 0);
    EXPECT_NE(readFile(log), "");
#ifndef _WIN32
    EXPECT_EQ(runExecutable({"--check", "--digest", "--manifest", "/dev/null", "--html", "/dev/null", image},
                            {.standardOutputPath = "/dev/null"})
                  .status,
              0);
#endif
    writeFile(other, text("notes\n"));
    EXPECT_EQ(runExecutable({"--check", "--digest", "--manifest", other, "--html", log, image}).status, 0);
}

// Text is what holds no NUL byte in its first 64 KiB, and either a line end
// there or, whole, valid UTF-8; each clause decides one of these files.
TEST_F(Outputs, WhatIsTextIsToldByItsFirst64KiB)
{
    const std::string line(100, 'a');
    std::string longLine(70000, 'a');
    std::string lineAfter = longLine + "\n";
    struct Case {
        const char* name;
        std::string before;
        bool writtenOver;
    };
    const Case cases[] = {
        {"a line end: text, whatever else it holds", "caf\xe9 \x1b[1m\x7f\n", true},
        {"a NUL byte, even beside a line end", line + '\0' + "\n", false},
        {"whole, valid UTF-8, no line end", "notes caf\xc3\xa9", true},
        {"whole, no line end, not UTF-8", std::string(4096, '\xe5'), false},
        {"no line end in the first 64 KiB, though valid UTF-8", longLine, false},
        {"a line end only past the first 64 KiB", lineAfter, false},
        {"exactly 64 KiB, whole", std::string(65536, 'a'), true},
    };
    const std::string output = pathOf("out.txt");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeFile(output, Bytes(test.before.begin(), test.before.end()));
        const CommandResult result = runExecutable({"--tracks", image, output});
        EXPECT_EQ(result.status, test.writtenOver ? 0 : 2);
        EXPECT_EQ(readFile(output) == test.before, !test.writtenOver);
        if (!test.writtenOver) {
            EXPECT_EQ(result.standardError, refusedAs(output, "it is not a text file (it may be a disk image)"));
        }
    }

#ifndef _WIN32  // Windows' names hold no control characters
    // The tool's own outputs are text: a manifest of a path holding ESC,
    // written raw as sha256sum writes it, is the next check's manifest.
    const fs::path named = directory / "esc\x1b[31m.vqd";
    writeFile(utf8Path(named), imageBytes);
    const std::string manifest = pathOf("manifest.txt");
    ASSERT_EQ(runExecutable({"--check", "--digest", "--manifest", manifest, utf8Path(named)}).status, 0);
    ASSERT_NE(readFile(manifest).find('\x1b'), std::string::npos);
    EXPECT_EQ(runExecutable({"--check", "--digest", "--manifest", manifest, utf8Path(named)}).status, 0);
#endif
}

// A regular file that is not empty and whose start cannot be read is no
// standard stream, as it is no output file: `>> wo.vqd` of a write-only image.
TEST_F(Outputs, AStreamWhoseStartCannotBeReadIsRefused)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows will not let an inherited handle's start be read: such a stream is written to";
#else
    const std::string writeOnly = pathOf("wo.vqd");
    const std::string writeOnlyText = pathOf("wo.txt");
    // Root reads whatever it likes: the tool is run as nobody, who owns the files.
    const bool asRoot = geteuid() == 0;
    if (asRoot && std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "no setpriv to run the tool as another user";
    fs::permissions(directory, fs::perms::all);
    struct Case {
        const char* redirection;
        std::string file;
        std::string standardError;
    };
    const Case cases[] = {
        {">>", writeOnly, "Could not write to standard output: it is a disk image\n"},
        {">>", writeOnlyText, "Could not write to standard output: it is not a text file (it may be a disk image)\n"},
        {"2>>", writeOnly, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.redirection) + " " + test.file);
        writeFile(test.file, imageBytes);
        const std::string errors = pathOf("errors");
        writeFile(errors, {});
        if (asRoot) {
            ASSERT_EQ(std::system(("chown 65534 " + test.file + " " + errors).c_str()), 0);
        }
        fs::permissions(test.file, fs::perms::owner_write);
        const std::string command = std::string(asRoot ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                                    DISKLENS_EXECUTABLE + " -d " + image + " " + test.redirection + " " + test.file +
                                    (test.redirection == std::string(">>") ? " 2>> " + errors : "");
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2);
        fs::permissions(test.file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readFile(test.file), imageText());
        EXPECT_EQ(readFile(errors), test.standardError);
    }
#endif
}

}  // namespace
}  // namespace disklens::testing
