// Times --diff and --check --digest side by side: --diff of two large images
// that differ only in their description against --check of one of them, and
// --check --digest of one against openssl hashing the same file; and the
// peak resident memory of --diff:
//   disklens_compare_digests DISKLENS IMAGE RESTAMPED_IMAGE [ROUNDS]
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace benchtiming;

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "Usage: disklens_compare_digests DISKLENS IMAGE RESTAMPED_IMAGE [ROUNDS]\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::string image = argv[2];
    const std::string restamped = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;

    std::vector<Command> commands = {
        {"--diff of the two images", {disklens, "--diff", image, restamped}},
        {"--check of one", {disklens, "--check", image}},
        {"--check --digest of one", {disklens, "--check", "--digest", image}},
        {"openssl dgst -sha256 of it", {"openssl", "dgst", "-sha256", image}},
    };
    if (!timeRounds(commands, rounds))
        return 1;

    std::printf("images %s and %s (%.1f MB each, the same content); %d rounds after a warm-up, medians:\n",
                image.c_str(), restamped.c_str(), fileMegabytes(image), rounds);
    for (const Command& command : commands)
        std::printf("  %-28s %9.1f ms\n", command.name.c_str(), median(command.seconds) * 1e3);
    const double diffRatio = median(commands[0].seconds) / median(commands[1].seconds);
    const double digestRatio = median(commands[2].seconds) / median(commands[3].seconds);
    const double peakMiB = static_cast<double>(commands[0].peakResidentKiB) / 1024;
    std::printf("ratios:\n");
    std::printf("  --diff / --check              %6.2f  (%s the target of at most 1.5)\n", diffRatio,
                verdict(diffRatio <= 1.5));
    std::printf("  --check --digest / openssl    %6.2f  (%s the target of at most 1.5)\n", digestRatio,
                verdict(digestRatio <= 1.5));
    std::printf("peak resident memory of --diff: %.1f MiB (%s the target of at most 32 MiB)\n", peakMiB,
                verdict(peakMiB <= 32));
    return 0;
}
