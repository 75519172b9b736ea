// Collection checks through the built executable: the verdicts a generated
// collection's manifest expects, the exit statuses scripts rely on, a report
// that is the same whatever the number of jobs, and verdicts that agree with
// what the listings of the same images show.
#include "listing_capture.h"
#include "pipes.h"

#include "builder/image_builder.h"
#include "checks/damage_rules.h"
#include "checks/listing_checks.h"
#include "driver/driver.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "listeners/json/json_listing.h"
#include "listeners/model/disk_model.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The lines of a report that the executable wrote: text, so that on Windows each ends in CRLF.
std::vector<std::string> reportLines(const std::string& report)
{
    const std::string lineEnd = systemLineEnds("\n");
    std::vector<std::string> lines = linesOf(report);
    for (std::string& line : lines) {
        EXPECT_TRUE((line + "\n").ends_with(lineEnd)) << line;
        line.resize(line.size() - (lineEnd.size() - 1));
    }
    return lines;
}

// `name` in `folder`, as a walk through the folder finds it.
std::string inFolder(const std::string& folder, const std::string& name)
{
    return utf8Path((systemPath(folder) / systemPath(name)).make_preferred());
}

class Check : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new fs::path(scratchDirectory("disklens-check"));
        ASSERT_TRUE(writeCollection(utf8Path(*directory), 60));
        for (const std::string& line : linesOf(readFile(utf8Path(*directory / "manifest.txt")))) {
            const std::size_t blank = line.find(' ');
            (*manifest)[line.substr(blank + 1, line.find(" (") - blank - 1)] = line.substr(0, blank);
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*directory);
        delete directory;
    }
    static std::string pathOf(const std::string& name) { return utf8Path(*directory / name); }

    static fs::path* directory;
    static std::map<std::string, std::string>* manifest;
};

fs::path* Check::directory = nullptr;
std::map<std::string, std::string>* Check::manifest = new std::map<std::string, std::string>;

TEST_F(Check, VerdictsFollowTheManifest)
{
    const CommandResult result = runExecutable({"--check", "--jobs", "4", utf8Path(*directory)});
    EXPECT_EQ(result.status, 4);  // the collection holds files that are not images
    EXPECT_EQ(result.standardError, "");
    std::vector<std::string> lines = reportLines(result.standardOutput);
    ASSERT_FALSE(lines.empty());
    const std::string closing = lines.back();
    lines.pop_back();
    std::map<std::string, int> tally;
    std::string previous;
    for (const std::string& line : lines) {
        const std::size_t blank = line.find(' ');
        const std::string path = line.substr(blank + 1, line.find(" (") - blank - 1);
        SCOPED_TRACE(line);
        ASSERT_EQ(manifest->count(path), 1u);
        EXPECT_EQ(line.substr(0, blank), manifest->at(path));
        EXPECT_LT(previous, path);  // in byte order of the paths
        previous = path;
        ++tally[line.substr(0, blank)];
    }
    EXPECT_EQ(lines.size(), manifest->size());  // the loop back up the tree is not followed
    EXPECT_EQ(closing, std::to_string(manifest->size()) + " images checked: " + std::to_string(tally["OK"]) + " OK, " +
                           std::to_string(tally["NOTES"]) + " NOTES, " + std::to_string(tally["DAMAGED"]) +
                           " DAMAGED, " + std::to_string(tally["UNREADABLE"]) + " UNREADABLE");
    for (const char* verdict : {"OK", "NOTES", "DAMAGED", "UNREADABLE"})
        EXPECT_GT(tally[verdict], 0) << verdict;
}

TEST_F(Check, TheReportIsTheSameWhateverTheNumberOfJobs)
{
    for (const char* format : {"--check", "--json"}) {
        std::vector<std::string> arguments{"--check", "--jobs", "1", utf8Path(*directory)};
        if (std::string_view(format) == "--json")
            arguments.insert(arguments.begin() + 1, "--json");
        const CommandResult one = runExecutable(arguments);
        arguments[arguments.size() - 2] = "16";
        const CommandResult many = runExecutable(arguments);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.standardOutput, one.standardOutput) << format;
    }
}

TEST_F(Check, QuietStrictAndJson)
{
    const CommandResult all = runExecutable({"--check", utf8Path(*directory)});
    std::string damage;
    std::string damageAndNotes;
    for (const std::string& line : reportLines(all.standardOutput)) {
        if (line.starts_with("DAMAGED ") || line.starts_with("UNREADABLE ") ||
            line.find(" images checked: ") != std::string::npos)
            damage += line + "\n";
        if (!line.starts_with("OK "))
            damageAndNotes += line + "\n";
    }
    EXPECT_EQ(runExecutable({"--check", "--quiet", utf8Path(*directory)}).standardOutput, systemLineEnds(damage));
    EXPECT_EQ(runExecutable({"--check", "--quiet", "--strict", utf8Path(*directory)}).standardOutput,
              systemLineEnds(damageAndNotes));

    const CommandResult json = runExecutable({"--check", "--json", utf8Path(*directory)});
    EXPECT_EQ(json.status, 4);
#ifndef _WIN32
    // python3 and its jsonschema module run on the build machine, not under
    // Windows; there the report is parsed with jq by CI.
    const std::string file = pathOf("report.jsonl");
    {
        std::ofstream out(file, std::ios::binary);
        out << json.standardOutput;
    }
    const std::string command =
        std::string(DISKLENS_PYTHON) + " tests/json/validate_json_lines.py schema/listing.schema.json " + file;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
    const std::vector<std::string> objects = reportLines(json.standardOutput);
    EXPECT_EQ(objects.size(), manifest->size() + 1);
    EXPECT_TRUE(objects.back().starts_with(R"({"type":"check_summary","images":)" + std::to_string(manifest->size())));
    EXPECT_TRUE(objects.back().ends_with(R"("strict":false,"status":4})"));
}

TEST_F(Check, ExitStatuses)
{
    const std::string ok = pathOf("ok.bin");
    const std::string notes = "examples/hvl-floppy.vqd";
    const std::string damaged = pathOf("damaged.bin");
    // One track, as its range declares, with no blocks to lose.
    writeFile(ok, join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0, .MaxHead = 0})),
                        record("IMGE", imageBody({.DataID = 1}))}));
    writeFile(damaged, join({record("ZOLT", {}, {.crc = 5})}));
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--check", ok}, 0},
        {{"--check", ok, notes}, 0},
        {{"--check", "--strict", ok, notes}, 3},
        {{"--check", ok, damaged}, 3},
        {{"--check", damaged, pathOf("missing.vqd")}, 4},
        {{"--check", ok, pathOf("manifest.txt")}, 4},
        {{"--check"}, 1},
        {{"--check", "-d", ok}, 1},
        {{"--check", "--jobs", "0", ok}, 1},
        {{"--check", "--jobs"}, 1},
        {{"--check", "--jobs=x", ok}, 1},
        {{"--quiet", ok}, 1},
        {{"--jobs", "2", ok}, 1},
    };
    for (const Case& test : cases) {
        std::string call;
        for (const std::string& argument : test.arguments)
            call += " " + argument;
        SCOPED_TRACE("disklens" + call);
        EXPECT_EQ(runExecutable(test.arguments).status, test.status);
    }
    const CommandResult unwritable = runTool({"--check", ok});
    EXPECT_EQ(unwritable.standardOutput,
              "OK " + ok +
                  " (1 cylinder, 1 head, 1 track, 0 blocks)\n1 image checked: 1 OK, 0 NOTES, 0 DAMAGED, 0 "
                  "UNREADABLE\n");
    std::vector<std::FILE*> unwritableStreams{brokenPipeStream()};
    if (const std::optional<std::string> full = fullDevicePath())
        unwritableStreams.push_back(openFile(full->c_str(), "w"));
    for (std::FILE* stream : unwritableStreams) {
        ASSERT_NE(stream, nullptr);
        std::string name = "disklens";
        std::string check = "--check";
        std::string path = ok;
        std::vector<char*> argv{name.data(), check.data(), path.data()};
        std::FILE* standardError = temporaryStream();
        EXPECT_EQ(runCommand(argv, stream, standardError), 2);
        std::fclose(stream);
        std::fclose(standardError);
    }
}

TEST_F(Check, WhatIsNotAnImage)
{
    const std::string folder = pathOf("odd");
    fs::create_directories(folder + "/inner");
    writeFile(folder + "/inner/Mixed.VqD", record("ZOLT", {}));
    writeFile(folder + "/image.vqd.txt", record("ZOLT", {}));
    writeFile(folder + "/header-only.vqd", record("ABCD", {}));
    writeFile(folder + "/zeros.vqd", Bytes(12, 0));
    writeFile(folder + "/short.vqd", Bytes{'Z', 'O', 'L', 'T', 0, 0, 0});
    // Windows makes links only with rights that a user lacks by default: there the walk may find none.
    std::error_code linkError;
    fs::create_directory_symlink(folder, folder + "/inner/up", linkError);
#ifndef _WIN32
    ASSERT_FALSE(linkError) << linkError.message();
#endif
    const std::string named = pathOf("named-on-the-command-line.img");
    writeFile(named, record("ZOLT", {}));
    const CommandResult result = runExecutable({"--check", folder, named, pathOf("no-such.vqd")});
    const std::string notAnImage = " (not a VQD image: it does not begin with a record header of a known kind)\n";
    // An image all the same, one that has lost its INFO record.
    const std::string noInfo = " (no INFO record)\n";
    EXPECT_EQ(result.standardOutput,
              systemLineEnds("UNREADABLE " + inFolder(folder, "header-only.vqd") + notAnImage + "DAMAGED " +
                             inFolder(folder, "inner/Mixed.VqD") + noInfo + "UNREADABLE " +
                             inFolder(folder, "short.vqd") + notAnImage + "UNREADABLE " +
                             inFolder(folder, "zeros.vqd") + notAnImage + "DAMAGED " + named + noInfo + "UNREADABLE " +
                             pathOf("no-such.vqd") + " (No such file or directory)\n" +
                             "6 images checked: 0 OK, 0 NOTES, 2 DAMAGED, 4 UNREADABLE\n"));
    fs::remove_all(folder);
}

TEST_F(Check, AFolderThatCannotBeReadIsReportedLikeAnUnreadableImage)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps who may read a folder in access control lists, which std::filesystem does not "
                    "set (its permissions set only the read-only attribute)";
#else
    const std::string folder = pathOf("locked");
    const std::string report = pathOf("locked.txt");
    fs::create_directories(folder + "/inner");
    fs::permissions(folder, fs::perms::none);
    // Every folder is readable to root (as CI runs): the tool runs as nobody then.
    const std::string command =
        std::string(::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
        DISKLENS_EXECUTABLE + " --check " + folder + " > " + report + " 2>&1";
    const int status = std::system(command.c_str());
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << command;
    EXPECT_EQ(readFile(report), "UNREADABLE " + folder +
                                    " (Permission denied)\n1 image checked: 0 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n");
#endif
}

// A counter on the terminal, cleared at the end; never in the report, never
// when standard error is not a terminal.
TEST_F(Check, ProgressOnlyOnATerminal)
{
#ifdef _WIN32
    GTEST_SKIP() << "the terminal here is a pseudo-terminal; a Windows console is read back only from a console "
                    "window, which a headless run has not";
#else
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int other = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    const CommandResult plain = runExecutable({"--check", utf8Path(*directory)});
    const CommandResult onTerminal =
        runExecutable({"--check", utf8Path(*directory)}, {.standardErrorDescriptor = other});
    ::close(other);
    std::string shown;
    char piece[4096];
    for (ssize_t got; (got = ::read(terminal, piece, sizeof piece)) > 0;) {
        shown.append(piece, static_cast<std::size_t>(got));
        if (shown.ends_with("\r"))
            break;
    }
    ::close(terminal);
    EXPECT_EQ(plain.standardError, "");
    EXPECT_EQ(onTerminal.standardOutput, plain.standardOutput);
    EXPECT_NE(shown.find("/" + std::to_string(manifest->size()) + " images, "), std::string::npos) << shown;
    EXPECT_TRUE(shown.starts_with("\r")) << shown;
    EXPECT_TRUE(shown.ends_with(std::string(shown.size() - shown.rfind('\r', shown.size() - 2) - 2, ' ') + "\r"))
        << shown;
#endif
}

// The verdict is the one an independent reading of the same bytes calls for:
// DAMAGED exactly when the listing holds a problem line or the records break
// a rule, NOTES rather than OK for padding and tracks outside the range, and
// UNREADABLE exactly when the image does not begin as VQD images do.
TEST_F(Check, VerdictsAgreeWithTheListings)
{
    std::vector<Bytes> images;
    for (const auto& [path, verdict] : *manifest) {
        if (verdict == "OK" && images.size() > 3)
            continue;  // a few clean ones are enough
        const std::string bytes = readFile(path);
        images.emplace_back(bytes.begin(), bytes.end());
    }
    for (const ExampleImage& example : exampleImages())
        for (std::size_t length = 0; length <= example.bytes.size(); ++length)
            images.emplace_back(example.bytes.begin(), example.bytes.begin() + static_cast<long>(length));
    const Bytes smallest = exampleImages().back().bytes;
    for (std::size_t position = 0; position < smallest.size(); ++position)
        for (const std::uint8_t value : {0x00, 0x5A, 0xFF}) {
            Bytes changed = smallest;
            changed[position] = value;
            images.push_back(changed);
        }
    for (const Bytes& image : images) {
        DiskModel listener;
        ImageInput input = memoryInput(image);
        runListing(input, "image.vqd", listener);
        const ImageVerdict verdict = listener.disk().verdict;
        const ListingResult text = listImageNamed(image, {true, true, false}, "image.vqd");
        ASSERT_EQ(verdictByRulesProblem(image, text.text, wordOf(verdict.verdict)), "") << text.text;
    }
}

}  // namespace
}  // namespace disklens::testing
