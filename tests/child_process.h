// The built executable in a child process, with its standard streams caught
// in temporary files or sent where a test says. One interface; the code that
// starts and waits for a process is in a file for POSIX and one for Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace disklens::testing {

struct CommandResult {
    int status;
    std::string standardOutput;
    std::string standardError;
    long peakResidentKiB = 0;  // of the child process, for runExecutable
};

// Where the child's standard streams go, beyond temporary files.
struct ChildSetup {
    std::string standardInputPath{};     // read as standard input, when set
    std::string standardOutputPath{};    // opened for appending, when set
    int standardOutputDescriptor = -1;   // when set: the child writes here, and its output is not captured
    int standardErrorDescriptor = -1;    // when set: the child's errors go here, and are not captured
    std::string standardErrorPath{};     // opened for appending, when set
    bool standardErrorToOutput = false;  // 2>&1
    bool ignoreSigpipe = false;          // as many supervisors and language runtimes start programs (POSIX only)
    // When set, runExecutable ends a child still running after this long, and its status is -1:
    // a test of what must end fails then, and does not hang.
    std::chrono::milliseconds timeLimit{0};
};

// The built executable, started with UTF-8 arguments (on Windows they reach
// it as UTF-16); the caller may feed or drain it before waiting for it.
struct Child {
#ifdef _WIN32
    void* process;  // its handle
#else
    int pid;
#endif
    std::FILE* standardOutput;
    std::FILE* standardError;
};
Child startExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup = {});
// A status of -1 means that the child did not exit normally, or ran past
// `timeLimit` (when it is not zero) and was ended.
CommandResult waitFor(Child child, std::chrono::milliseconds timeLimit = std::chrono::milliseconds{0});

#ifndef _WIN32
// Until `ready()` holds, or `limit` has passed: what a test waits on before
// it interrupts a child, in place of a time that a slow machine outlasts.
// Returns what `ready()` says at the end.
template <typename Ready>
bool waitUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ready();
}

// The bytes the process has read so far, from /proc; nothing where there is none.
std::optional<std::uint64_t> bytesReadBy(int pid);
// A thread of the process has this name (from /proc).
bool hasThreadNamed(int pid, const std::string& name);
// Sends `signal` once the child has read `bytes`, a part of its work, so that
// it is under way (at once where /proc does not tell).
void interruptOnceRead(int pid, int signal, std::uint64_t bytes);
// The bytes of the files in `folder`, not below it.
std::uint64_t bytesIn(const std::string& folder);
#endif

inline CommandResult runExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup = {})
{
    return waitFor(startExecutable(arguments, setup), setup.timeLimit);
}

}  // namespace disklens::testing
