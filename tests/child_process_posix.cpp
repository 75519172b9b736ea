/*
 * Starts the built executable with posix_spawn and reaps it with wait4, which gives the exit
 * status and the memory use together. startExecutable hands out a pid and two temporary streams,
 * and waitFor reaps that pid and closes both streams, so a Child can be waited for once. Between
 * the two calls a test may follow the child through /proc and send it a signal.
 */
#include "child_process.h"

#include "test_files.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace disklens::testing {

Child startExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup)
{
    std::FILE* standardOutput = temporaryStream();
    std::FILE* standardError = temporaryStream();
    // argv points into these strings, so storage must not change once the pointers are taken, and
    // must live until the spawn.
    std::vector<std::string> storage{DISKLENS_EXECUTABLE};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!setup.standardInputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 0, setup.standardInputPath.c_str(), O_RDONLY, 0);
    // A descriptor wins over a path, and a path over the temporary file, which then stays empty.
    // Without O_CREAT, a file named by a path must exist already.
    if (setup.standardOutputDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, setup.standardOutputDescriptor, 1);
    else if (!setup.standardOutputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, setup.standardOutputPath.c_str(), O_WRONLY | O_APPEND, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fileno(standardOutput), 1);
    // File actions run in the order they were added, so descriptor 1 is already redirected when it
    // is copied to 2 here.
    if (setup.standardErrorDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, setup.standardErrorDescriptor, 2);
    else if (!setup.standardErrorPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, setup.standardErrorPath.c_str(), O_WRONLY | O_APPEND, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, setup.standardErrorToOutput ? 1 : fileno(standardError), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!setup.ignoreSigpipe)
        sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // An ignored signal stays ignored across exec unless it is set back to its default.
    struct sigaction previous {};
    // The parent ignores SIGPIPE just for the spawn, so the child inherits that unless SIGPIPE is
    // in `defaults`. The setting belongs to the whole process, hence the restore right after.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    sigaction(SIGPIPE, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + storage[0]);
    return {child, standardOutput, standardError};
}

CommandResult waitFor(Child child, std::chrono::milliseconds timeLimit)
{
    int raw = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // wait4 returns 0 while the child runs. After the kill the loop goes on until the child is
    // reaped, and death by a signal gives status -1.
    while (timeLimit.count() != 0 && wait4(child.pid, &raw, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            kill(child.pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (timeLimit.count() == 0)
        wait4(child.pid, &raw, 0, &usage);
    CommandResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contentsOf(child.standardOutput),
                         contentsOf(child.standardError), usage.ru_maxrss};
    std::fclose(child.standardOutput);
    std::fclose(child.standardError);
    return result;
}

std::optional<std::uint64_t> bytesReadBy(int pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    // rchar counts what read calls returned, from the page cache too.
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("rchar:"))
            return std::stoull(line.substr(6));
    return std::nullopt;
}

// Linux keeps at most 15 characters of a thread's name, so a longer `name` finds no match.
bool hasThreadNamed(int pid, const std::string& name)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string shown;
        if (std::getline(comm, shown) && shown == name)
            return true;
    }
    return false;
}

void interruptOnceRead(int pid, int signal, std::uint64_t bytes)
{
    // A missing count stands for `bytes` itself, which ends the wait at once. The result is not
    // looked at: the signal is sent after the time limit too.
    waitUntil([&] { return bytesReadBy(pid).value_or(bytes) >= bytes; });
    ::kill(pid, signal);
}

std::uint64_t bytesIn(const std::string& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

}  // namespace disklens::testing
