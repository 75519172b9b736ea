// A check interrupted by a real signal: it stops between whole lines, writes
// the closing line (or summary) that says how far it came, clears its
// progress line, and ends with 128 plus the signal's number, even while a
// job is blocked reading a FIFO that was named on the command line, and
// when one image is checked on the main thread alone.
#include "check_json.h"
#include "common/sanitizers.h"
#include "common/stripe_reader.h"
#include "fuse_mount.h"
#include "listing_capture.h"
#include "pipes.h"
#include "test_files.h"

#include "examples/benchmark_image.h"
#include "examples/collection.h"
#include "platform/files.h"
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

// Not on Windows, which sends no signal to one child process: a console's
// Ctrl-C reaches every process of the console, the tests too.
#ifndef _WIN32

namespace fs = std::filesystem;

class Interrupt : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new fs::path(scratchDirectory("disklens-interrupt"));
        ASSERT_TRUE(vqdbuild::writeCollection(utf8Path(*directory / "disks"), 60));
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*directory);
        delete directory;
    }
    static std::string disks() { return utf8Path(*directory / "disks"); }

    static fs::path* directory;
};

fs::path* Interrupt::directory = nullptr;

TEST_F(Interrupt, TheReportEndsWithWholeLinesAndSaysHowFarItCame)
{
    struct Case {
        int signal;
        int status;
        bool json = false;
    };
    const Case cases[] = {{.signal = SIGINT, .status = 130},
                          {.signal = SIGTERM, .status = 143, .json = true},
                          {.signal = SIGHUP, .status = 129}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.signal);
        // The check begins with a FIFO: once it has opened it, it runs, and its handlers are in place.
        NamedPipe gate(utf8Path(*directory));
        std::vector<std::string> arguments{"--check", "--jobs", "1", gate.path()};
        if (test.json)
            arguments.insert(arguments.begin() + 1, "--json");
        for (int copy = 0; copy < 10; ++copy)
            arguments.push_back(disks());
        const std::size_t images = 1 + 10 * 60;

        Child whole = startExecutable(arguments);
        gate.feed("examples/hvl-floppy.vqd");
        const std::vector<std::string> all = linesOf(waitFor(whole).standardOutput);
        ASSERT_EQ(all.size(), images + 1);

        Child child = startExecutable(arguments);
        gate.feed("examples/hvl-floppy.vqd");
        interruptOnceRead(child.pid, test.signal, bytesIn(disks()));
        const CommandResult result = waitFor(child);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, "");
        ASSERT_TRUE(result.standardOutput.ends_with("\n"));
        std::vector<std::string> lines = linesOf(result.standardOutput);
        ASSERT_FALSE(lines.empty());
        const std::string closing = lines.back();
        lines.pop_back();
        ASSERT_LT(lines.size(), images);
        std::size_t counts[4] = {};
        for (std::size_t index = 0; index < lines.size(); ++index) {
            EXPECT_EQ(lines[index], all[index]);  // whole, and in order
            for (std::size_t verdict = 0; verdict < 4; ++verdict) {
                const char* word = test.json
                                       ? std::array{"\"ok\"", "\"notes\"", "\"damaged\"", "\"unreadable\""}[verdict]
                                       : std::array{"OK ", "NOTES ", "DAMAGED ", "UNREADABLE "}[verdict];
                const std::string& line = lines[index];
                const bool counted = test.json ? line.find("\"verdict\":" + std::string(word)) != std::string::npos
                                               : line.starts_with(word);
                counts[verdict] += counted ? 1 : 0;
            }
        }
        const std::string done = std::to_string(lines.size());
        if (test.json) {
            const std::string report = utf8Path(*directory / "interrupted.jsonl");
            writeFile(report, vqdbuild::text(result.standardOutput));
            const std::string command = schemaValidationOf(report);
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        if (test.json)
            EXPECT_EQ(withoutRunFields(closing),
                      R"({"type":"check_summary","images":)" + done + R"(,"ok":)" + std::to_string(counts[0]) +
                          R"(,"notes":)" + std::to_string(counts[1]) + R"(,"damaged":)" + std::to_string(counts[2]) +
                          R"(,"unreadable":)" + std::to_string(counts[3]) +
                          R"(,"interrupted":true,"images_total":601,"strict":false,"status":)" +
                          std::to_string(test.status) + "}");
        else
            EXPECT_EQ(closing, "Interrupted after " + done + " of 601 images: " + std::to_string(counts[0]) + " OK, " +
                                   std::to_string(counts[1]) + " NOTES, " + std::to_string(counts[2]) + " DAMAGED, " +
                                   std::to_string(counts[3]) + " UNREADABLE");
    }
}

// From /proc/PID/status: the signals the process catches, as a mask.
std::optional<unsigned long long> caughtSignals(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
}

// Whether the report ended as a check ends that was interrupted (true), as
// one that ran to its end (false), or neither (nothing): a check ends with
// its closing words at whatever moment it is interrupted.
std::optional<bool> endedInterrupted(const std::string& report, bool json)
{
    if (!report.ends_with("\n"))
        return std::nullopt;
    const std::string closing = report.substr(report.rfind('\n', report.size() - 2) + 1);
    if (!json) {
        if (closing == "Interrupted before the check began\n" || closing.starts_with("Interrupted after "))
            return true;
        return closing.find(" checked: ") != std::string::npos ? std::optional(false) : std::nullopt;
    }
    if (!closing.starts_with(R"({"type":"check_summary",)"))
        return std::nullopt;
    if (closing.find(R"("interrupted":true)") == std::string::npos)
        return false;
    // Without its images_total only before the check began, when it checked none.
    const bool total = closing.find(R"("images_total":)") != std::string::npos;
    return total || (report == closing && closing.starts_with(R"({"type":"check_summary","images":0,)"))
               ? std::optional(true)
               : std::nullopt;
}

// Interrupted at a random moment: while it reads its list from a pipe, while
// it reads the earlier report, while it checks, or as it ends.
TEST_F(Interrupt, AtAnyMomentTheCheckEndsWithItsClosingWords)
{
    const std::string earlier = utf8Path(*directory / "earlier.jsonl");
    writeFile(earlier, {});
    runExecutable({"--check", "--digest", "--json", disks()}, {.standardOutputPath = earlier});
    std::string list;
    for (int copy = 0; copy < 4; ++copy)
        for (const fs::directory_entry& entry : fs::directory_iterator(disks()))
            list += utf8Path(entry.path()) + "\n";
    const std::string fifo = utf8Path(*directory / "list");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr std::size_t pieces = 8;
    const std::size_t piece = list.size() / pieces + 1;
    std::mt19937 random(11);
    std::size_t beforeTheCheck = 0;
    std::size_t interrupted = 0;
    for (int run = 0; run < 48; ++run) {
        const bool json = run % 2 == 1;
        const int signal = run % 3 == 0 ? SIGTERM : SIGINT;
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::string> arguments{"--check", "--jobs", "2", "--against", earlier, "--files-from", fifo};
        if (json)
            arguments.push_back("--json");
        Child child = startExecutable(arguments);
        // Open once the check reads its list, which is after it began to hold the signals.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::size_t cut = random() % (pieces + 4);
        for (std::size_t at = 0; at < std::min(cut, pieces) * piece && at < list.size(); at += piece)
            ASSERT_GT(::write(writer, list.data() + at, std::min(piece, list.size() - at)), 0);
        if (cut >= pieces) {
            ::close(writer);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));  // the moment is the test
        }
        ::kill(child.pid, signal);
        if (cut < pieces)
            ::close(writer);
        const CommandResult result = waitFor(child, std::chrono::seconds(60));
        const std::optional<bool> ended = endedInterrupted(result.standardOutput, json);
        ASSERT_TRUE(ended.has_value()) << result.standardOutput;
        EXPECT_EQ(result.standardError, "");
        if (*ended)
            EXPECT_EQ(result.status, 128 + signal);
        else
            EXPECT_TRUE(result.status == 0 || result.status == 3 || result.status == 4 || result.status == 5)
                << result.status;
        interrupted += *ended ? 1 : 0;
        const bool oneLine = result.standardOutput.find('\n') + 1 == result.standardOutput.size();
        const bool began = json ? !oneLine || !*ended || result.standardOutput.find("images_total") != std::string::npos
                                : result.standardOutput != "Interrupted before the check began\n";
        beforeTheCheck += began ? 0 : 1;
    }
    ::unlink(fifo.c_str());
    EXPECT_GT(beforeTheCheck, 0u);
    EXPECT_GT(interrupted, beforeTheCheck);
}

// --report reads its reports before it writes the page: an interruption
// while it waits for one on standard input leaves the page as it was.
TEST_F(Interrupt, AReportInterruptedWhileItReadsLeavesThePage)
{
    const std::string fifo = utf8Path(*directory / "report-input");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string page = utf8Path(*directory / "kept.html");
    writeFile(page, vqdbuild::text("kept\n"));
    int writer = -1;
    std::thread opener([&] { writer = ::open(fifo.c_str(), O_WRONLY); });
    Child child = startExecutable({"--report", page, "-"}, {.standardInputPath = fifo});
    opener.join();
    // Until it holds the signals: a child killed before main is no fault of the tool.
    const bool holding = waitUntil([&] {
        const std::optional<unsigned long long> caught = caughtSignals(child.pid);
        return !caught || (*caught & (1ull << (SIGINT - 1))) != 0;
    });
    ::kill(child.pid, SIGINT);
    const CommandResult result = waitFor(child, std::chrono::seconds(20));
    ::close(writer);
    ::unlink(fifo.c_str());
    EXPECT_TRUE(holding);
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.standardError, "Interrupted before the report was written: '" + page + "' is as it was\n");
    EXPECT_EQ(readFile(page), "kept\n");
}

// The threads of a process but those that read an image ahead and the one
// that watches for interruptions, which bear their names from their start:
// the main thread, whatever its name, and any other. Under ThreadSanitizer
// its runtime's own thread is one more.
long workingThreads(int pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    return std::count_if(fs::directory_iterator(tasks), fs::directory_iterator(), [&](const fs::directory_entry& task) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        return task.path().filename() == std::to_string(pid) ||
               (name != StripeReader::threadName && name != InterruptWatch::watchThreadName);
    });
}

// One regular file is checked on the main thread: no job's thread is
// started for it, and an interruption still stops it between records and
// says so.
TEST_F(Interrupt, OneImageIsCheckedOnTheMainThread)
{
    if (!fs::exists("/proc/self/status"))
        GTEST_SKIP() << "no /proc to see the process's threads and handlers in";
    const std::string image = utf8Path(*directory / "big.vqd");
    {
        std::FILE* file = openFile(image.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(vqdbuild::writeBenchmarkImage(file, std::uint64_t{64} << 20));
        std::fclose(file);
    }
    Child child = startExecutable({"--check", image});
    // Under way: it reads the image.
    waitUntil([&] { return bytesReadBy(child.pid).value_or(0) >= std::uint64_t{1} << 20; });
    const long threads = workingThreads(child.pid);
    ::kill(child.pid, SIGINT);
    const CommandResult result = waitFor(child);
    fs::remove(image);
#ifdef DISKLENS_THREAD_SANITIZER
    EXPECT_LE(threads, 2) << "its runtime may have started a thread of its own";
#else
    EXPECT_EQ(threads, 1);
#endif
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.standardOutput, "Interrupted after 0 of 1 image: 0 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE\n");
    EXPECT_EQ(result.standardError, "");
}

// What a pseudo-terminal has shown, read until `enough` says so or `seconds` have passed.
template <typename Enough>
std::string readTerminal(int terminal, std::string shown, Enough enough, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!enough(shown) && std::chrono::steady_clock::now() < until) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char piece[4096];
        const ssize_t got = ::read(terminal, piece, sizeof piece);
        if (got <= 0)
            break;
        shown.append(piece, static_cast<std::size_t>(got));
    }
    return shown;
}

// A FIFO named on the command line is read, and while its writer sends
// nothing the progress line shows it; an interruption still ends the check.
// A regular file on a mount whose reads are never answered holds the thread
// that reads it in the kernel, where no signal's handler runs: checked
// alone, it is still interrupted, and the check ends with its closing line.
TEST_F(Interrupt, OneImageOnAHungMountIsStillInterrupted)
{
    std::string whyNot;
    const std::unique_ptr<FuseMount> mount = FuseMount::make(*directory / "hung", {"1000000"}, whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot;
    const std::string image = mount->image();
    // The report goes to a file: the process lasts as long as its read, which
    // only the end of the mount ends, so its pipes would not close before.
    const std::string report = utf8Path(*directory / "hung-report.txt");
    writeFile(report, {});
    Child child = startExecutable({"--check", image}, {.standardOutputPath = report});
    // Until its read waits for the mount's answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto waitsForTheMount = [&] {
        std::ifstream wchan("/proc/" + std::to_string(child.pid) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where == "request_wait_answer";
    };
    while (!waitsForTheMount() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool hung = waitsForTheMount();
    ::kill(child.pid, SIGTERM);
    const std::string closing = "Interrupted after 0 of 1 image: 0 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE\n";
    const auto reported = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (readFile(report) != closing && std::chrono::steady_clock::now() < reported)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string written = readFile(report);
    mount->unmount();
    const CommandResult result = waitFor(child, std::chrono::seconds(10));
    fs::remove(report);
    ASSERT_TRUE(hung) << "the check's read never waited on the mount";
    EXPECT_EQ(written, closing);
    EXPECT_EQ(result.status, 143);
    EXPECT_EQ(result.standardError, "");
}

TEST_F(Interrupt, ABlockedReadIsShownAndDoesNotHoldTheEnd)
{
    const auto [terminal, other] = openPseudoTerminal(300);
    const std::string fifo = utf8Path(*directory / "slow.vqd");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    Child child = startExecutable({"--check", fifo, disks()}, {.standardErrorDescriptor = other});
    const int writer = ::open(fifo.c_str(), O_WRONLY);  // once the check reads it
    ASSERT_GE(writer, 0);
    const std::string image = readFile("examples/hvl-floppy.vqd");
    ASSERT_EQ(::write(writer, image.data(), 100), 100);
    const std::string shown = readTerminal(
        terminal, "", [&](const std::string& text) { return text.find("; " + fifo) != std::string::npos; }, 20);
    EXPECT_NE(shown.find("0/61 images, 0% done: 0 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE; " + fifo), std::string::npos)
        << shown;
    ::kill(child.pid, SIGINT);
    const CommandResult result = waitFor(child);
    ::close(writer);
    ::close(other);
    const std::string end = readTerminal(
        terminal, shown, [](const std::string& text) { return text.ends_with("\r"); }, 20);
    ::close(terminal);
    ::unlink(fifo.c_str());
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.standardOutput, "Interrupted after 0 of 61 images: 0 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE\n");
    const std::size_t lastDrawn = end.rfind('\r', end.size() - 2);
    ASSERT_NE(lastDrawn, std::string::npos);
    EXPECT_EQ(end.substr(lastDrawn), "\r" + std::string(end.size() - lastDrawn - 2, ' ') + "\r") << "cleared";
}

#endif

}  // namespace
}  // namespace disklens::testing
