// Times a check against an earlier one beside the same check with --digest
// alone, on each collection given: what --against adds is the reading of the
// earlier report and a lookup per image. Each collection's earlier report is
// its own --check --digest --json report, written once before the rounds, so
// that every image is compared and found unchanged; the peak resident memory
// of both beside it, and what --against adds to it for each earlier image:
//   disklens_compare_against DISKLENS WORK_DIR [ROUNDS] COLLECTION_DIR...
#include "command_timing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace benchtiming;

namespace {

// The verdict objects of a --check --json report: the earlier check's images.
std::size_t imagesOf(const std::string& report)
{
    std::ifstream file(report);
    std::size_t images = 0;
    for (std::string line; std::getline(file, line);)
        images += line.starts_with("{\"type\":\"verdict\"") ? 1 : 0;
    return images;
}

bool compare(const std::string& disklens, const std::string& collection, const std::string& earlier, int rounds)
{
    Command report{"the earlier report", {disklens, "--check", "--digest", "--json", collection}, true, earlier};
    if (!runOnce(report))
        return false;
    std::vector<Command> commands = {
        {"--check --digest --json", {disklens, "--check", "--digest", "--json", collection}, true},
        {"--check --against --json", {disklens, "--check", "--against", earlier, "--json", collection}, true},
    };
    if (!timeRounds(commands, rounds))
        return false;
    std::printf("collection %s, earlier report %.1f MB; %d rounds after a warm-up, medians:\n", collection.c_str(),
                fileMegabytes(earlier), rounds);
    for (const Command& command : commands)
        std::printf("  %-26s %9.1f ms  peak %7.1f MiB\n", command.name.c_str(), median(command.seconds) * 1e3,
                    static_cast<double>(command.peakResidentKiB) / 1024);
    const double added = median(commands[1].seconds) - median(commands[0].seconds);
    std::printf("  --against / --digest       %6.3f  (%+.1f ms; the median of each round's ratio)\n",
                medianRatio(commands[1], commands[0]), added * 1e3);
    const std::size_t images = imagesOf(earlier);
    const double addedBytes = static_cast<double>(commands[1].peakResidentKiB - commands[0].peakResidentKiB) * 1024;
    std::printf("  --against adds             %6.0f bytes of peak memory an earlier image (%zu images)\n",
                images != 0 ? addedBytes / static_cast<double>(images) : 0.0, images);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "Usage: disklens_compare_against DISKLENS WORK_DIR ROUNDS COLLECTION_DIR...\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::filesystem::path work = argv[2];
    const int rounds = std::max(1, std::atoi(argv[3]));
    for (int index = 4; index < argc; ++index) {
        const std::string earlier =
            (work / (std::filesystem::path(argv[index]).filename().string() + ".earlier.jsonl")).string();
        if (!compare(disklens, argv[index], earlier, rounds))
            return 1;
    }
    return 0;
}
