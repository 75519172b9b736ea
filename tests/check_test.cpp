// Collection checks through the built executable: the verdicts a generated
// collection's manifest expects, the exit statuses scripts rely on, a report
// that is the same whatever the number of jobs, and verdicts that agree with
// what the listings of the same images show.
#include "check_json.h"
#include "listing_capture.h"
#include "pipes.h"

#include "builder/image_builder.h"
#include "checks/damage_rules.h"
#include "checks/listing_checks.h"
#include "common/verdict_words.h"
#include "common/version.h"
#include "driver/driver.h"
#include "driver/path_list.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "listeners/json/json_listing.h"
#include "model/disk_model.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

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

// One track, as its range declares, with no blocks to lose.
Bytes soundImage()
{
    return join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0, .MaxHead = 0})),
                 record("IMGE", imageBody({.DataID = 1}))});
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
        EXPECT_EQ(withoutRunFields(many.standardOutput), withoutRunFields(one.standardOutput)) << format;
    }
}

TEST_F(Check, QuietStrictAndJson)
{
    const CommandResult all = runExecutable({"--check", utf8Path(*directory)});
    std::string damage;
    std::string damageAndNotes;
    int notes = 0;
    for (const std::string& line : reportLines(all.standardOutput)) {
        notes += line.starts_with("NOTES ") ? 1 : 0;
        if (line.find(" images checked: ") != std::string::npos) {
            damage += line + "\n";
            // The closing line says what --strict counted as damage.
            const std::size_t counts = line.find(" DAMAGED, ") + 8;
            damageAndNotes += line.substr(0, counts) + " (+" + std::to_string(notes) + " NOTES counted as damage)" +
                              line.substr(counts) + "\n";
        } else if (line.starts_with("DAMAGED ") || line.starts_with("UNREADABLE ")) {
            damage += line + "\n";
        }
        if (line.starts_with("NOTES ") || line.starts_with("DAMAGED ") || line.starts_with("UNREADABLE "))
            damageAndNotes += line + "\n";
    }
    ASSERT_GT(notes, 0);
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
    const std::string command = schemaValidationOf(file);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
    const std::vector<std::string> objects = reportLines(json.standardOutput);
    EXPECT_EQ(objects.size(), manifest->size() + 1);
    EXPECT_TRUE(objects.back().starts_with(R"({"type":"check_summary","images":)" + std::to_string(manifest->size())));
    EXPECT_TRUE(withoutRunFields(objects.back()).ends_with(R"("strict":false,"status":4})"));
}

TEST_F(Check, ExitStatuses)
{
    const std::string ok = pathOf("ok.bin");
    const std::string notes = "examples/hvl-floppy.vqd";
    const std::string damaged = pathOf("damaged.bin");
    writeFile(ok, soundImage());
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
    // Folders named in which the walk finds nothing to check.
    const std::string emptyFolder = pathOf("empty");
    const std::string otherKinds = pathOf("other-kinds");
    fs::create_directories(emptyFolder);
    fs::create_directories(otherKinds + "/inner");
    writeFile(otherKinds + "/inner/disk.img", record("ZOLT", {}));
    const CommandResult result =
        runExecutable({"--check", folder, named, pathOf("no-such.vqd"), emptyFolder, otherKinds});
    EXPECT_EQ(result.status, 4);
    const std::string notAnImage = " (not a VQD image: it does not begin with a record header of a known kind)\n";
    // An image all the same, one that has lost its INFO record.
    const std::string noInfo = " (no INFO record)\n";
    EXPECT_EQ(result.standardOutput,
              systemLineEnds("UNREADABLE " + inFolder(folder, "header-only.vqd") + notAnImage + "DAMAGED " +
                             inFolder(folder, "inner/Mixed.VqD") + noInfo + "UNREADABLE " +
                             inFolder(folder, "short.vqd") + notAnImage + "UNREADABLE " +
                             inFolder(folder, "zeros.vqd") + notAnImage + "DAMAGED " + named + noInfo + "UNREADABLE " +
                             pathOf("no-such.vqd") + " (No such file or directory)\n" + "UNREADABLE " + emptyFolder +
                             " (no .vqd files in it)\nUNREADABLE " + otherKinds + " (no .vqd files in it)\n" +
                             "8 images checked: 0 OK, 0 NOTES, 2 DAMAGED, 6 UNREADABLE\n"));
    fs::remove_all(folder);
    fs::remove_all(emptyFolder);
    fs::remove_all(otherKinds);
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

// Paths in byte order, however the folders nest: a space, '-' and '.' come
// before the '/' of a folder of the same name, and a folder that cannot be
// read stands where a file of its name would.
TEST_F(Check, TheReportIsInByteOrderOfThePaths)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps who may read a folder in access control lists, which std::filesystem does not set";
#else
    const std::string folder = pathOf("order");
    for (const char* inner : {"a", "a b", "locked"})
        fs::create_directories(folder + "/" + inner);
    std::vector<std::string> images;
    for (const char* name : {"a.vqd", "a-b.vqd", "a/x.vqd", "a b/y.vqd", "ab.vqd", "locked-x.vqd"}) {
        images.push_back(folder + "/" + name);
        writeFile(images.back(), soundImage());
    }
    fs::permissions(folder + "/locked", fs::perms::none);
    const std::string report = pathOf("order.txt");
    // Every folder is readable to root (as CI runs): the tool runs as nobody then.
    const std::string command =
        std::string(::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
        DISKLENS_EXECUTABLE + " --check " + folder + " > " + report + " 2>&1";
    const int status = std::system(command.c_str());
    fs::permissions(folder + "/locked", fs::perms::owner_all);
    fs::remove_all(folder);
    std::map<std::string, std::string> lines;
    for (const std::string& image : images)
        lines[image] = "OK " + image + " (1 cylinder, 1 head, 1 track, 0 blocks)\n";
    lines[folder + "/locked"] = "UNREADABLE " + folder + "/locked (Permission denied)\n";
    std::string expected;
    for (const auto& [path, line] : lines)  // a map's order is the byte order of its keys
        expected += line;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << command;
    EXPECT_EQ(readFile(report), expected + "7 images checked: 6 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n");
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
    const auto [terminal, other] = openPseudoTerminal(300);  // room for the path being read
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
    EXPECT_NE(shown.find("% done: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" UNREADABLE; " + pathOf("")), std::string::npos) << shown;
    EXPECT_TRUE(shown.starts_with("\r")) << shown;
    EXPECT_TRUE(shown.ends_with(std::string(shown.size() - shown.rfind('\r', shown.size() - 2) - 2, ' ') + "\r"))
        << shown;
#endif
}

// A walk opens regular files only: a FIFO would wait for a writer, a device
// would be read without end. Whatever else is named like an image gets a line.
TEST_F(Check, EntriesThatAreNotRegularFilesAreNamedAndNotOpened)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs, sockets or devices in folders, and makes links only with rights a user "
                    "lacks by default";
#else
    const std::string folder = pathOf("kinds");
    fs::create_directories(folder);
    writeFile(folder + "/image.vqd", soundImage());
    ASSERT_EQ(::mkfifo((folder + "/fifo.vqd").c_str(), 0600), 0);
    fs::create_symlink("fifo.vqd", folder + "/link-to-fifo.vqd");
    fs::create_symlink("/dev/null", folder + "/device.vqd");
    fs::create_symlink("nowhere", folder + "/dangling.vqd");
    fs::create_symlink("loop.vqd", folder + "/loop.vqd");
    fs::create_symlink("image.vqd", folder + "/link-to-image.vqd");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder + "/socket.vqd";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    Child child = startExecutable({"--check", folder});
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        for (int tenths = 0; tenths < 200 && !ended; ++tenths)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!ended)
            ::kill(child.pid, SIGKILL);  // it waits on the FIFO
    });
    const CommandResult result = waitFor(child);
    ended = true;
    watchdog.join();
    ::close(socket);
    fs::remove_all(folder);
    EXPECT_EQ(result.status, 4);
    const std::string sound = " (1 cylinder, 1 head, 1 track, 0 blocks)\n";
    EXPECT_EQ(result.standardOutput,
              "UNREADABLE " + folder + "/dangling.vqd (No such file or directory)\n" + "UNREADABLE " + folder +
                  "/device.vqd (not a regular file)\n" + "UNREADABLE " + folder + "/fifo.vqd (not a regular file)\n" +
                  "OK " + folder + "/image.vqd" + sound + "UNREADABLE " + folder +
                  "/link-to-fifo.vqd (not a regular file)\n" + "OK " + folder + "/link-to-image.vqd" + sound +
                  "UNREADABLE " + folder + "/loop.vqd (Too many levels of symbolic links)\n" + "UNREADABLE " + folder +
                  "/socket.vqd (not a regular file)\n" + "8 images checked: 2 OK, 0 NOTES, 0 DAMAGED, 6 UNREADABLE\n");
#endif
}

// --files-from: paths one a line or ended by NUL bytes, from a file or from
// standard input, checked as if named on the command line, after those that are.
TEST_F(Check, ListsOfFiles)
{
    // Small images, so that a few thousand paths cost little to check.
    const std::string folder = pathOf("listed");
    fs::create_directories(folder);
    const std::string sound = inFolder(folder, "sound.vqd");
    const std::string damaged = inFolder(folder, "damaged.vqd");
    const std::string missing = inFolder(folder, "missing.vqd");
    writeFile(sound, soundImage());
    writeFile(damaged, record("ZOLT", {}, {.crc = 5}));
    const std::string named = "examples/hvl-floppy.vqd";
    const std::vector<std::string> each =
        reportLines(runExecutable({"--check", named, sound, damaged, missing}).standardOutput);
    ASSERT_EQ(each.size(), 5u);
    std::string list;
    std::vector<std::string> expected{each[0]};
#ifdef _WIN32
    constexpr int copies = 100;  // Wine takes milliseconds to open a file
#else
    constexpr int copies = 1000;
#endif
    const std::string paths = sound + "\n" + damaged + "\n\n" + missing + "\n";  // an empty line names nothing
    for (int copy = 0; copy < copies; ++copy) {
        list += paths;
        expected.insert(expected.end(), each.begin() + 1, each.begin() + 4);
    }
    list += folder;  // a folder is walked; the last path needs no line end
    expected.push_back(each[2]);
    expected.push_back(each[1]);
    std::map<std::string, int> tally;
    std::string report;
    for (const std::string& line : expected) {
        ++tally[line.substr(0, line.find(' '))];
        report += line + "\n";
    }
    report += std::to_string(expected.size()) + " images checked: " + std::to_string(tally["OK"]) + " OK, " +
              std::to_string(tally["NOTES"]) + " NOTES, " + std::to_string(tally["DAMAGED"]) + " DAMAGED, " +
              std::to_string(tally["UNREADABLE"]) + " UNREADABLE\n";
    const std::string listFile = pathOf("list.txt");
    writeFile(listFile, text(list));
    const CommandResult fromFile = runExecutable({"--check", named, "--files-from", listFile});
    EXPECT_EQ(fromFile.status, 4);
    EXPECT_EQ(fromFile.standardOutput, systemLineEnds(report));

    std::replace(list.begin(), list.end(), '\n', '\0');
    writeFile(listFile, text(list));
    const CommandResult fromInput =
        runExecutable({"--check", "--null", "--files-from", "-", named}, {.standardInputPath = listFile});
    EXPECT_EQ(fromInput.standardOutput, systemLineEnds(report));
    fs::remove(listFile);
    fs::remove_all(folder);
}

// A list written on Windows ends its lines in CRLF: the CR is no part of a
// path. With --null nothing is taken off a name, which may end in a CR.
TEST_F(Check, AListOfWindowsLines)
{
    const std::string sound = pathOf("sound.vqd");
    writeFile(sound, soundImage());
    const std::string list = pathOf("windows-list.txt");
    writeFile(list, text(sound + "\r\n\r\nexamples/hvl-floppy.vqd\r\n"));
    const CommandResult result = runExecutable({"--check", "--quiet", "--files-from", list});
    EXPECT_EQ(result.status, 0) << result.standardOutput;
    EXPECT_EQ(result.standardOutput, systemLineEnds("2 images checked: 1 OK, 1 NOTES, 0 DAMAGED, 0 UNREADABLE\n"));
#ifndef _WIN32  // where no name holds a CR
    const std::string endsInCr = sound + "\r";
    fs::rename(sound, endsInCr);
    writeFile(list, text(endsInCr + '\0'));
    const CommandResult nul = runExecutable({"--check", "--null", "--files-from", "-"}, {.standardInputPath = list});
    EXPECT_EQ(nul.status, 0) << nul.standardOutput;
    EXPECT_EQ(nul.standardOutput, "OK " + sound +
                                      "? (1 cylinder, 1 head, 1 track, 0 blocks)\n"
                                      "1 image checked: 1 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE\n");
    fs::remove(endsInCr);
#else
    fs::remove(sound);
#endif
    fs::remove(list);
}

TEST_F(Check, AListThatCannotBeReadIsAFileError)
{
    const std::string folder = utf8Path(*directory);
    const CommandResult missing = runExecutable({"--check", "--files-from", pathOf("no-list.txt"), folder});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.standardOutput, "");
    EXPECT_EQ(missing.standardError, systemLineEnds("Could not read the list of files '" + pathOf("no-list.txt") +
                                                    "': No such file or directory\n"));
#ifndef _WIN32
    const CommandResult aFolder = runExecutable({"--check", "--files-from", folder});
    EXPECT_EQ(aFolder.status, 2);
    EXPECT_EQ(aFolder.standardError, "Could not read the list of files '" + folder + "': Is a directory\n");
#endif
}

// A line that is no path stops the check before any image is read: a list of
// find -print0 read without --null (which would check its first name alone),
// a line past the longest path, and the endless bytes of /dev/zero, which
// give a NUL at once and, with --null, empty names for ever.
TEST_F(Check, AListThatHoldsNoPathsStopsTheCheck)
{
    const std::string sound = pathOf("sound.vqd");
    const std::string damaged = pathOf("damaged.vqd");
    writeFile(sound, soundImage());
    writeFile(damaged, record("ZOLT", {}, {.crc = 5}));
    const std::string list = pathOf("bad-list.txt");
    // The mode's usage line, as a check without a path gives it.
    std::string noPath = runExecutable({"--check"}).standardError;
    noPath.erase(std::remove(noPath.begin(), noPath.end(), '\r'), noPath.end());  // Windows' line ends
    const std::string usage = noPath.substr(noPath.find("Usage: "));
    const std::string longLine(longestListedPath + 1, 'a');
    struct Case {
        std::string listed;
        std::vector<std::string> options;
        int status;
        std::string standardError;
    };
    const std::vector<Case> cases = {
        {sound + '\0' + damaged + '\0',
         {},
         1,
         std::string(bannerText) + " - line 1 of the list '" + list +
             "' holds a NUL byte: add --null to read names that end in NUL bytes, as find -print0 writes them\n" +
             usage},
        {sound + "\n" + longLine + "\n" + damaged + "\n",
         {},
         2,
         "Line 2 of the list '" + list + "' is longer than the longest path (4096 bytes)\n"},
        {sound + '\0' + longLine,
         {"--null"},
         2,
         "Line 2 of the list '" + list + "' is longer than the longest path (4096 bytes)\n"},
        {sound + std::string(mostEmptyLines + 1, '\n') + damaged,
         {},
         2,
         "Lines 2 to 4097 of the list '" + list + "' are empty: it is not a list of paths\n"},
    };
    for (const Case& test : cases) {
        writeFile(list, text(test.listed));
        std::vector<std::string> arguments = {"--check", "--files-from", list};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        const CommandResult result = runExecutable(arguments);
        EXPECT_EQ(result.status, test.status) << test.standardError;
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, systemLineEnds(test.standardError));
    }
    // As long as a path may be, and ended in CRLF: a path, which no system opens.
    writeFile(list, text(std::string(longestListedPath, 'a') + "\r\n"));
    const CommandResult longest = runExecutable({"--check", "--files-from", list});
    EXPECT_EQ(longest.status, 4);
    EXPECT_NE(longest.standardOutput.find("1 image checked"), std::string::npos) << longest.standardOutput;
#ifndef _WIN32
    // Limited in time: a reading without end fails the test instead of hanging it.
    const CommandResult zeros = runExecutable(
        {"--check", "--files-from", "-"}, {.standardInputPath = "/dev/zero", .timeLimit = std::chrono::seconds(60)});
    EXPECT_EQ(zeros.status, 1);
    EXPECT_NE(zeros.standardError.find("line 1 of the list on standard input holds a NUL byte"), std::string::npos)
        << zeros.standardError;
    const CommandResult empty =
        runExecutable({"--check", "--null", "--files-from", "/dev/zero"}, {.timeLimit = std::chrono::seconds(60)});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.standardError, "Lines 1 to 4096 of the list '/dev/zero' are empty: it is not a list of paths\n");
#endif
    fs::remove(list);
    fs::remove(sound);
    fs::remove(damaged);
}

// A list that names nothing, as a search of a disk that is not mounted gives,
// checks nothing: never a success.
TEST_F(Check, AnEmptyListIsNoSuccess)
{
    const std::string empty = pathOf("empty-list.txt");
    writeFile(empty, Bytes{});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", "--files-from", empty},
          std::vector<std::string>{"--check", "--null", "--files-from", "-"}}) {
        const CommandResult result = runExecutable(arguments, {.standardInputPath = empty});
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.standardOutput, systemLineEnds("UNREADABLE " + arguments.back() +
                                                        " (the list of files names no path)\n"
                                                        "1 image checked: 0 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n"));
    }
}

// Names that are not UTF-8 (Linux takes any bytes) keep their bytes in the JSON report.
TEST_F(Check, NamesThatAreNotUtf8KeepTheirBytesInJson)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16, which the tool reads as UTF-8";
#else
    const std::string odd = pathOf("bad-\xff\xfe.vqd");
    const std::string newline = pathOf("line\nbreak.vqd");
    writeFile(odd, soundImage());
    writeFile(newline, soundImage());
    const std::string list = pathOf("odd-names.list");
    writeFile(list, text(odd + std::string(1, '\0') + newline + std::string(1, '\0')));
    const CommandResult result = runExecutable({"--check", "--json", "--null", "--files-from", list});
    std::string hex;
    for (const char byte : odd) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        hex += digits;
    }
    const std::vector<std::string> objects = linesOf(result.standardOutput);
    ASSERT_EQ(objects.size(), 3u) << result.standardOutput;
    EXPECT_NE(objects[0].find(",\"path_utf8\":false,\"path_hex\":\"" + hex + "\",\"verdict\":\"ok\""),
              std::string::npos)
        << objects[0];
    EXPECT_NE(objects[1].find("line\\u000abreak.vqd\",\"path_utf8\":true,\"verdict\":\"ok\""), std::string::npos)
        << objects[1];
    const std::string report = pathOf("odd-names.jsonl");
    writeFile(report, text(result.standardOutput));
    const std::string command = schemaValidationOf(report);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& path : {odd, newline, list, report})
        fs::remove(path);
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
        const ListingResult text = listImageNamed(image, {.dumpData = true, .dumpImages = true}, "image.vqd");
        ASSERT_EQ(verdictByRulesProblem(image, text.text, wordOf(verdict.verdict)), "") << text.text;
    }
}

}  // namespace
}  // namespace disklens::testing
