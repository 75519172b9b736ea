// A check interrupted by a real signal: it stops between whole lines, writes
// the closing line (or summary) that says how far it came, clears its
// progress line, and ends with 128 plus the signal's number, even while a
// job is blocked reading a FIFO that was named on the command line, and
// when one image is checked on the main thread alone.
#include "check_json.h"
#include "common/sanitizers.h"
#include "common/stripe_reader.h"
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
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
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
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child.pid, test.signal);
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::optional<unsigned long long> caught;
    while ((!(caught = caughtSignals(child.pid)) || (*caught & (1ull << (SIGINT - 1))) == 0) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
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
    if (::geteuid() != 0 || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
    const fs::path mount = *directory / "hung";
    fs::create_directories(mount);
    const std::string mountPoint = utf8Path(mount);
    const pid_t server = ::fork();
    if (server == 0) {
        ::execl(DISKLENS_PYTHON, DISKLENS_PYTHON, "tests/fuse/hung_mount.py", mountPoint.c_str(), "1000000", nullptr);
        ::_exit(127);
    }
    // Unmounted however the test ends: killing the server ends the connection, and every read on it fails.
    struct Unmount {
        pid_t server;
        std::string mountPoint;
        bool done = false;
        void operator()()
        {
            if (std::exchange(done, true))
                return;
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        }
        ~Unmount() { (*this)(); }
    } unmount{server, mountPoint};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string image = utf8Path(mount / "img.vqd");
    std::error_code error;
    while (!fs::exists(image, error) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(image, error))
        GTEST_SKIP() << "no FUSE mount could be made here";
    // The report goes to a file: the process lasts as long as its read, which
    // only the end of the mount ends, so its pipes would not close before.
    const std::string report = utf8Path(*directory / "hung-report.txt");
    writeFile(report, {});
    Child child = startExecutable({"--check", image}, {.standardOutputPath = report});
    // Until its read waits for the mount's answer.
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
    unmount();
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
