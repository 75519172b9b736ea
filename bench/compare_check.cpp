// Times collection checks side by side: a collection checked with one job and
// with one job a processor, the old recipe of listing every image and
// searching the text for "***", and one large image checked beside cat
// reading it:
//   disklens_compare_check DISKLENS COLLECTION_DIR LARGE_IMAGE [ROUNDS]
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace benchtiming;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Usage: disklens_compare_check DISKLENS COLLECTION_DIR LARGE_IMAGE [ROUNDS]\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::string collection = argv[2];
    const std::string image = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());

    const std::string recipe = "find '" + collection + "' -iname '*.vqd' | sort | while read -r image; do '" +
                               disklens +
                               "' -d -i \"$image\" | grep -qF '***' && echo \"$image: problems\"; done; true";
    std::vector<Command> commands = {
        {"--check --jobs 1", {disklens, "--check", "--jobs", "1", collection}, true},
        {"--check (all processors)", {disklens, "--check", collection}, true},
        {"old recipe: -d -i | grep", {"bash", "-c", recipe}, true},
        {"--check one large image", {disklens, "--check", image}, true},
        {"cat of that image", {"cat", image}},
    };
    if (!timeRounds(commands, rounds))
        return 1;

    std::printf("collection %s, large image %s (%.1f MB); %d rounds after a warm-up, medians:\n", collection.c_str(),
                image.c_str(), fileMegabytes(image), rounds);
    for (const Command& command : commands)
        std::printf("  %-26s %9.1f ms\n", command.name.c_str(), median(command.seconds) * 1e3);
    const double one = median(commands[0].seconds);
    const double all = median(commands[1].seconds);
    const double recipeRatio = median(commands[2].seconds) / one;
    const double imageRatio = median(commands[3].seconds) / median(commands[4].seconds);
    const double scalingGoal = 0.6 * processors;
    std::printf("ratios (%u processors):\n", processors);
    std::printf("  --jobs 1 / all processors    %6.2f  (%s the target of at least %.1f)\n", one / all,
                verdict(one / all >= scalingGoal), scalingGoal);
    std::printf("  old recipe / --jobs 1        %6.2f  (%s the target of at least 20)\n", recipeRatio,
                verdict(recipeRatio >= 20));
    std::printf("  one image / cat              %6.2f  (%s the target of at most 1.5, %s the moonshot of 1.25)\n",
                imageRatio, verdict(imageRatio <= 1.5), verdict(imageRatio <= 1.25));
    return 0;
}
