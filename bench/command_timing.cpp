/*
 * Runs commands as child processes, one at a time, and stores what each run cost in the Command
 * itself: wall time, context switches, CPU time and the largest resident memory. timeRounds drives
 * runOnce over a whole set and drops the warm-up's samples, so entry n of one command's vectors
 * belongs to the same round as entry n of another's. medianRatio relies on that pairing, while
 * median takes one vector alone. The remaining helpers read sizes and word verdicts for the
 * programs that print the reports.
 */
#include "command_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace benchtiming {
namespace {

// A child's peak resident memory starts from its parent's high-water mark,
// which the kernel hands on at exec; set that mark to what this process holds
// now, so that no larger moment of its past counts.
void resetPeakMemory()
{
    const int file = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (file >= 0) {
        static_cast<void>(::write(file, "5", 1));
        ::close(file);
    }
}

}  // namespace

bool runOnce(Command& command)
{
    // These pointers borrow the strings' own buffers, so command.arguments must stay unchanged
    // until the spawn; the closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& argument : command.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const bool toFile = !command.standardOutput.empty();
    posix_spawn_file_actions_addopen(&actions, 1, toFile ? command.standardOutput.c_str() : "/dev/null",
                                     toFile ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Emptied before the clock starts: freeing the last run's pages is no part of this one.
    if (toFile)
        static_cast<void>(::truncate(command.standardOutput.c_str(), 0));
    resetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // Released before the result is looked at, so that the early return leaks nothing.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    // The usage covers this child and the descendants it waited for, so the processes that xargs
    // or a shell starts count too.
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    command.seconds.push_back(elapsed.count());
    command.contextSwitches.push_back(static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw));
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    command.cpuSeconds.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    command.peakResidentKiB = std::max(command.peakResidentKiB, usage.ru_maxrss);
    // A child ended by a signal counts as failed even with anyStatus, which excuses exit codes
    // only.
    return WIFEXITED(status) && (command.anyStatus || WEXITSTATUS(status) == 0);
}

bool timeRounds(std::vector<Command>& commands, int rounds)
{
    // Round 0 is the warm-up: with `rounds` at 3 each command runs four times and keeps three
    // samples.
    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t turn = 0; turn < commands.size(); ++turn) {
            // With three commands, even rounds run 0, 1, 2 and odd rounds 2, 1, 0.
            Command& command = commands[round % 2 == 0 ? turn : commands.size() - 1 - turn];
            if (!runOnce(command)) {
                std::fprintf(stderr, "'%s' failed\n", command.name.c_str());
                return false;
            }
            // peakResidentKiB is left alone: it is a maximum over the runs, the warm-up included.
            if (round == 0) {
                command.seconds.clear();
                command.contextSwitches.clear();
                command.cpuSeconds.clear();
            }
        }
    }
    return true;
}

double median(std::vector<double> values)
{
    // Needs at least one value. For 9, 1, 4, 2 the sorted middle pair is 2 and 4, which gives 3.
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double medianRatio(const Command& numerator, const Command& denominator)
{
    std::vector<double> ratios;
    for (std::size_t round = 0; round < numerator.seconds.size() && round < denominator.seconds.size(); ++round)
        ratios.push_back(numerator.seconds[round] / denominator.seconds[round]);
    return ratios.empty() ? 0 : median(ratios);
}

long residentKiB()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    const bool read = statm != nullptr && std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    if (statm != nullptr)
        std::fclose(statm);
    // statm counts pages: with pages of 4096 bytes, 500 resident pages are 2000 KiB.
    return read ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

double fileMegabytes(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1e6 : 0;
}

const char* verdict(bool met)
{
    return met ? "meets" : "MISSES";
}

}  // namespace benchtiming
