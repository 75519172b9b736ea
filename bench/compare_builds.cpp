// Times two builds of the tool side by side, round after round on the same
// image: the text listing, the JSON listing, a check and the map, with the
// new build's time as a share of the old's:
//   disklens_compare_builds OLD_DISKLENS NEW_DISKLENS IMAGE MAP [ROUNDS]
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace benchtiming;

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "Usage: disklens_compare_builds OLD_DISKLENS NEW_DISKLENS IMAGE MAP [ROUNDS]\n");
        return 1;
    }
    const std::string builds[] = {argv[1], argv[2]};
    const std::string image = argv[3];
    const std::string map = argv[4];
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 7;

    struct Mode {
        const char* name;
        std::vector<std::string> options;
        bool anyStatus;
    };
    const Mode modes[] = {
        {"-d -i", {"-d", "-i", image}, false},
        {"--json -d -i", {"--json", "-d", "-i", image}, false},
        {"--check", {"--check", image}, true},
        {"--map", {"--map", map, image}, false},
    };
    std::vector<Command> commands;
    for (const Mode& mode : modes)
        for (const std::string& build : builds) {
            std::vector<std::string> arguments{build};
            arguments.insert(arguments.end(), mode.options.begin(), mode.options.end());
            commands.push_back(
                {std::string(mode.name) + (&build == &builds[0] ? " (old)" : " (new)"), arguments, mode.anyStatus});
        }
    if (!timeRounds(commands, rounds))
        return 1;

    std::printf("image %s: %.1f MB; %d rounds after a warm-up, medians:\n", image.c_str(), fileMegabytes(image),
                rounds);
    for (std::size_t index = 0; index < commands.size(); index += 2) {
        const double old = median(commands[index].seconds);
        const double now = median(commands[index + 1].seconds);
        std::printf("  %-14s old %8.1f ms  new %8.1f ms  new/old %5.3f\n", modes[index / 2].name, old * 1e3, now * 1e3,
                    now / old);
    }
    return 0;
}
