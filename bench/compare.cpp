// Times whole commands on the same image, alternating them round after round so
// that they share the machine's state, and prints medians, throughput, ratios
// and the peak resident memory of the full listing:
//   disklens_compare DISKLENS IMAGE IMAGE_4X [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::vector<std::string> arguments;  // program first, looked up on PATH
    std::vector<double> seconds;
    long peakResidentKiB = 0;
};

// Runs the command with its output to /dev/null; returns false if it failed.
bool runOnce(Command& command)
{
    std::vector<char*> argv;
    for (std::string& argument : command.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    command.seconds.push_back(elapsed.count());
    command.peakResidentKiB = std::max(command.peakResidentKiB, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double fileMegabytes(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Usage: disklens_compare DISKLENS IMAGE IMAGE_4X [ROUNDS]\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::string image = argv[2];
    const std::string image4x = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;

    std::vector<Command> commands = {
        {"disklens -d -i", {disklens, "-d", "-i", image}, {}},
        {"xxd", {"xxd", image}, {}},
        {"disklens -d", {disklens, "-d", image}, {}},
        {"cat", {"cat", image}, {}},
        {"disklens -d -i (4x image)", {disklens, "-d", "-i", image4x}, {}},
        {"disklens --json -d -i", {disklens, "--json", "-d", "-i", image}, {}},
    };
    for (int round = 0; round <= rounds; ++round) {
        for (Command& command : commands) {
            if (!runOnce(command)) {
                std::fprintf(stderr, "disklens_compare: '%s' failed\n", command.name.c_str());
                return 1;
            }
            if (round == 0)  // the warm-up round is not counted
                command.seconds.clear();
        }
    }

    const double megabytes = fileMegabytes(image);
    std::printf("image %s: %.1f MB; %d rounds after a warm-up, medians:\n", image.c_str(), megabytes, rounds);
    for (const Command& command : commands) {
        const double seconds = median(command.seconds);
        const double size = command.arguments.back() == image4x ? fileMegabytes(image4x) : megabytes;
        std::printf("  %-26s %9.1f ms %9.0f MB/s\n", command.name.c_str(), seconds * 1e3, size / seconds);
    }
    const double full = median(commands[0].seconds);
    const double listingRatio = full / median(commands[1].seconds);
    const double verifyRatio = median(commands[2].seconds) / median(commands[3].seconds);
    const double scaling = median(commands[4].seconds) / full;
    const double jsonRatio = median(commands[5].seconds) / full;
    const double peakMiB = static_cast<double>(commands[0].peakResidentKiB) / 1024;
    const auto verdict = [](bool met) { return met ? "meets" : "MISSES"; };
    std::printf("ratios:\n");
    std::printf("  disklens -d -i / xxd      %6.3f  (%s the target of at most 0.12)\n", listingRatio,
                verdict(listingRatio <= 0.12));
    std::printf("  disklens -d / cat         %6.3f  (%s the target of at most 5)\n", verifyRatio,
                verdict(verifyRatio <= 5));
    std::printf("  4x image / 1x image       %6.3f  (%s the target of at most 4.4)\n", scaling,
                verdict(scaling <= 4.4));
    std::printf("  --json -d -i / -d -i      %6.3f  (%s the target of at most 1.5)\n", jsonRatio,
                verdict(jsonRatio <= 1.5));
    std::printf("peak resident memory of disklens -d -i: %.1f MiB (%s the target of at most 16 MiB)\n", peakMiB,
                verdict(peakMiB <= 16));
    return 0;
}
