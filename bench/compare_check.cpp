// Times collection checks side by side: a collection checked with one job and
// with one job a processor (and, given an older build, that build's check
// beside it, with the context switches of each), the floor of the machine
// (disklens_read_threads: threads that only read the same files), the old
// recipe of listing every image and searching the text for "***", and one
// large image checked beside cat reading it:
//   disklens_compare_check DISKLENS COLLECTION_DIR LARGE_IMAGE [ROUNDS [OLD_DISKLENS]]
// The reading threads are looked for beside this one.
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace benchtiming;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "Usage: disklens_compare_check DISKLENS COLLECTION_DIR LARGE_IMAGE [ROUNDS [OLD_DISKLENS]]\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::string collection = argv[2];
    const std::string image = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const std::string old = argc > 5 ? argv[5] : "";
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::string jobs = std::to_string(processors);
    const std::string readers = (std::filesystem::path(argv[0]).parent_path() / "disklens_read_threads").string();

    const std::string recipe = "find '" + collection + "' -iname '*.vqd' | sort | while read -r image; do '" +
                               disklens +
                               "' -d -i \"$image\" | grep -qF '***' && echo \"$image: problems\"; done; true";
    std::vector<Command> commands = {
        {"--check --jobs 1", {disklens, "--check", "--jobs", "1", collection}, true},
        {"--check --jobs " + jobs, {disklens, "--check", "--jobs", jobs, collection}, true},
        {"reading, 1 thread", {readers, "1", collection}},
        {"reading, " + jobs + " threads", {readers, jobs, collection}},
        {"old recipe: -d -i | grep", {"bash", "-c", recipe}, true},
        {"--check one large image", {disklens, "--check", image}, true},
        {"cat of that image", {"cat", image}},
    };
    if (!old.empty())
        commands.push_back({"--check --jobs " + jobs + " (old)", {old, "--check", "--jobs", jobs, collection}, true});
    if (!timeRounds(commands, rounds))
        return 1;

    std::printf("collection %s, large image %s (%.1f MB); %d rounds after a warm-up, medians:\n", collection.c_str(),
                image.c_str(), fileMegabytes(image), rounds);
    for (const Command& command : commands)
        std::printf("  %-28s %9.1f ms %9.0f context switches\n", command.name.c_str(), median(command.seconds) * 1e3,
                    median(command.contextSwitches));
    const double speedUp = median(commands[0].seconds) / median(commands[1].seconds);
    const double readingSpeedUp = median(commands[2].seconds) / median(commands[3].seconds);
    const double recipeRatio = median(commands[4].seconds) / median(commands[0].seconds);
    const double imageRatio = median(commands[5].seconds) / median(commands[6].seconds);
    // A fixed multiple of the processors fails on a busy machine whatever the
    // code does: the check is held to what plain reading reaches there.
    std::printf("ratios (%u processors):\n", processors);
    std::printf("  --jobs 1 / --jobs %-10s %6.2f  beside the reading threads' %.2f: %.2f of it (%s the target of at "
                "least 0.9)\n",
                jobs.c_str(), speedUp, readingSpeedUp, speedUp / readingSpeedUp,
                verdict(speedUp >= 0.9 * readingSpeedUp));
    std::printf("  old recipe / --jobs 1        %6.2f  (%s the target of at least 20)\n", recipeRatio,
                verdict(recipeRatio >= 20));
    std::printf("  one image / cat              %6.2f  (%s the target of at most 1.5, %s the moonshot of 1.25)\n",
                imageRatio, verdict(imageRatio <= 1.5), verdict(imageRatio <= 1.25));
    if (!old.empty())
        std::printf("  --jobs %s new / old          %6.2f in time, %.2f in context switches\n", jobs.c_str(),
                    median(commands[1].seconds) / median(commands.back().seconds),
                    median(commands[1].contextSwitches) / median(commands.back().contextSwitches));
    return 0;
}
