// Collection checks through the built executable: the verdicts a generated
// collection's manifest expects, the exit statuses scripts rely on, a report
// that is the same whatever the number of jobs, and verdicts that agree with
// what the listings of the same images show.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "checks/listing_checks.h"
#include "driver/driver.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "listeners/json_listing.h"
#include "listeners/verdict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

class Check : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new fs::path(fs::temp_directory_path() / ("disklens-check-" + std::to_string(::getpid())));
        fs::remove_all(*directory);
        ASSERT_TRUE(writeCollection(directory->string(), 60));
        for (const std::string& line : linesOf(readFile((*directory / "manifest.txt").string()))) {
            const std::size_t blank = line.find(' ');
            (*manifest)[line.substr(blank + 1, line.find(" (") - blank - 1)] = line.substr(0, blank);
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*directory);
        delete directory;
    }
    static std::string pathOf(const std::string& name) { return (*directory / name).string(); }

    static fs::path* directory;
    static std::map<std::string, std::string>* manifest;
};

fs::path* Check::directory = nullptr;
std::map<std::string, std::string>* Check::manifest = new std::map<std::string, std::string>;

TEST_F(Check, VerdictsFollowTheManifest)
{
    const CommandResult result = runExecutable({"--check", "--jobs", "4", directory->string()});
    EXPECT_EQ(result.status, 4);  // the collection holds files that are not images
    EXPECT_EQ(result.standardError, "");
    std::vector<std::string> lines = linesOf(result.standardOutput);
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
        std::vector<std::string> arguments{"--check", "--jobs", "1", directory->string()};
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
    const CommandResult all = runExecutable({"--check", directory->string()});
    std::string damage;
    std::string damageAndNotes;
    for (const std::string& line : linesOf(all.standardOutput)) {
        if (line.starts_with("DAMAGED ") || line.starts_with("UNREADABLE ") ||
            line.find(" images checked: ") != std::string::npos)
            damage += line + "\n";
        if (!line.starts_with("OK "))
            damageAndNotes += line + "\n";
    }
    EXPECT_EQ(runExecutable({"--check", "--quiet", directory->string()}).standardOutput, damage);
    EXPECT_EQ(runExecutable({"--check", "--quiet", "--strict", directory->string()}).standardOutput, damageAndNotes);

    const CommandResult json = runExecutable({"--check", "--json", directory->string()});
    EXPECT_EQ(json.status, 4);
    const std::string file = pathOf("report.jsonl");
    {
        std::ofstream out(file, std::ios::binary);
        out << json.standardOutput;
    }
    const std::string command =
        std::string(DISKLENS_PYTHON) + " tests/json/validate_json_lines.py schema/listing.schema.json " + file;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> objects = linesOf(json.standardOutput);
    EXPECT_EQ(objects.size(), manifest->size() + 1);
    EXPECT_TRUE(objects.back().starts_with(R"({"type":"check_summary","images":)" + std::to_string(manifest->size())));
    EXPECT_TRUE(objects.back().ends_with(R"("strict":false,"status":4})"));
}

TEST_F(Check, ExitStatuses)
{
    const std::string ok = pathOf("ok.bin");
    const std::string notes = "examples/hvl-floppy.vqd";
    const std::string damaged = pathOf("damaged.bin");
    writeFile(ok, join({record("ZOLT", {}), record("INFO", infoBody({}))}));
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
                  " (0 cylinders, 0 heads, 0 tracks, 0 blocks)\n1 image checked: 1 OK, 0 NOTES, 0 DAMAGED, 0 "
                  "UNREADABLE\n");
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::string name = "disklens";
    std::string check = "--check";
    std::string path = ok;
    std::vector<char*> argv{name.data(), check.data(), path.data()};
    std::FILE* standardError = std::tmpfile();
    EXPECT_EQ(runCommand(argv, full, standardError), 2);
    std::fclose(full);
    std::fclose(standardError);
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
    fs::create_directory_symlink(folder, folder + "/inner/up");
    const std::string named = pathOf("named-on-the-command-line.img");
    writeFile(named, record("ZOLT", {}));
    const CommandResult result = runExecutable({"--check", folder, named, pathOf("no-such.vqd")});
    EXPECT_EQ(result.standardOutput,
              "UNREADABLE " + folder +
                  "/header-only.vqd (not a VQD image: it does not begin with a record header of a "
                  "known kind)\n"
                  "OK " +
                  folder + "/inner/Mixed.VqD (0 cylinders, 0 heads, 0 tracks, 0 blocks)\n" + "UNREADABLE " + folder +
                  "/short.vqd (not a VQD image: it does not begin with a record header of a known kind)\n" +
                  "UNREADABLE " + folder +
                  "/zeros.vqd (not a VQD image: it does not begin with a record header of a known kind)\n" + "OK " +
                  named + " (0 cylinders, 0 heads, 0 tracks, 0 blocks)\n" + "UNREADABLE " + pathOf("no-such.vqd") +
                  " (No such file or directory)\n" + "6 images checked: 2 OK, 0 NOTES, 0 DAMAGED, 4 UNREADABLE\n");
    fs::remove_all(folder);
}

TEST_F(Check, AFolderThatCannotBeReadIsReportedLikeAnUnreadableImage)
{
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
}

// A counter on the terminal, cleared at the end; never in the report, never
// when standard error is not a terminal.
TEST_F(Check, ProgressOnlyOnATerminal)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int other = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    const CommandResult plain = runExecutable({"--check", directory->string()});
    const CommandResult onTerminal =
        runExecutable({"--check", directory->string()}, {.standardErrorDescriptor = other});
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
}

// The verdict says DAMAGED exactly when the listing of the same image holds
// a problem line, or ends inside a record header, or hides nonzero bytes
// behind a record id that begins with a zero byte; UNREADABLE exactly when
// the image does not begin as VQD images do.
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
        VerdictListener listener;
        disklens::Run run{listener, {true, true, false}};
        ImageInput input = memoryInput(image);
        runListing(input, "image.vqd", run);
        const ImageVerdict verdict = listener.verdict();
        const ListingResult text = listImageNamed(image, {true, true, false}, "image.vqd");
        std::string json;
        Output out = memoryOutput(json);
        JsonListing jsonListing(out);
        disklens::Run jsonRun{jsonListing, {true, true, false}};
        ImageInput again = memoryInput(image);
        runListing(again, "image.vqd", jsonRun);
        flushOutput(out);
        ASSERT_EQ(verdictProblem(image, text.text, json, wordOf(verdict.verdict)), "") << text.text << "\n" << json;
    }
}

}  // namespace
}  // namespace disklens::testing
