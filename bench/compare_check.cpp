// Times collection checks side by side: a collection checked with one job and
// with one job a processor (and, given an older build, that build's check
// beside it, with the context switches of each), the floor of the machine
// (disklens_read_threads: threads that only read the same files), the old
// recipe of listing every image and searching the text for "***", one
// large image checked beside cat reading it, and the collection checked by
// an acceptance profile of every rule beside the same check without it:
//   disklens_compare_check DISKLENS COLLECTION_DIR LARGE_IMAGE [ROUNDS [OLD_DISKLENS]]
// The reading threads are looked for beside this one.
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // Every rule, so that the profile's whole cost is timed.
    const std::string profile = (std::filesystem::temp_directory_path() / "disklens-bench-profile.json").string();
    std::ofstream(profile) << R"({"profile_version":1,"name":"bench","rules":{"cylinders":{"min":0,"max":83},)"
                              R"("heads":{"min":0,"max":1},"tracks":{"max":200},"encoders":["HVL","ZOLT"],)"
                              R"("platforms":["Amiga"],"densities":{"forbidden":["Noise"],"outside_range":true},)"
                              R"("track_states":["unformatted"],"fuzzy_elements":false,"required_records":["CTEI"],)"
                              R"("unknown_records":false,"verdicts":["ok","notes"],"zero_padding":false,)"
                              R"("file_size":{"max":4000000}}})";
    std::vector<Command> commands = {
        {"--check --jobs 1", {disklens, "--check", "--jobs", "1", collection}, true},
        {"--check --jobs " + jobs, {disklens, "--check", "--jobs", jobs, collection}, true},
        {"reading, 1 thread", {readers, "1", collection}},
        {"reading, " + jobs + " threads", {readers, jobs, collection}},
        {"old recipe: -d -i | grep", {"bash", "-c", recipe}, true},
        {"--check one large image", {disklens, "--check", image}, true},
        {"cat of that image", {"cat", image}},
        {"--check --jobs " + jobs + " --profile",
         {disklens, "--check", "--jobs", jobs, "--profile", profile, collection},
         true},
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
    const double profileRatio = median(commands[7].seconds) / median(commands[1].seconds);
    std::printf("  --profile / without it       %6.2f  (%s the target of at most 1.05)\n", profileRatio,
                verdict(profileRatio <= 1.05));
    if (!old.empty())
        std::printf("  --jobs %s new / old          %6.2f in time, %.2f in context switches\n", jobs.c_str(),
                    median(commands[1].seconds) / median(commands.back().seconds),
                    median(commands[1].contextSwitches) / median(commands.back().contextSwitches));
    return 0;
}
