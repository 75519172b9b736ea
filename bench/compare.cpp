// Times the listing beside xxd and cat, and the map beside the checksum pass,
// on the same image and prints medians, throughput, ratios and the peak
// resident memory of the full listing; the map is written to MAP. In each
// FOLDER the listing is written to a file beside cat writing the same bytes
// to a file there:
//   disklens_compare DISKLENS IMAGE IMAGE_4X MAP [ROUNDS [FOLDER...]]
#include "command_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace benchtiming;

int main(int argc, char** argv)
{
    // Four arguments are required, which makes argc 5 with the program's own name.
    if (argc < 5) {
        std::fprintf(stderr, "Usage: disklens_compare DISKLENS IMAGE IMAGE_4X MAP [ROUNDS [FOLDER...]]\n");
        return 1;
    }
    const std::string disklens = argv[1];
    const std::string image = argv[2];
    const std::string image4x = argv[3];
    const std::string map = argv[4];
    // atoi gives 0 for text that is no number, and the lower bound turns that into one round, so
    // each command has a sample for median().
    const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 7;
    // The minimum keeps the start of the range from passing its end: with argc 5 both are argv + 5
    // and there are no folders, with argc 8 the folders are argv[6] and argv[7].
    const std::vector<std::string> folders(argv + std::min(argc, 6), argv + argc);

    // The ratios further down pick these commands by position, 0 to 6, so the order is fixed; a
    // new one belongs at the end of this list.
    std::vector<Command> commands = {
        {"disklens -d -i", {disklens, "-d", "-i", image}, {}},
        {"xxd", {"xxd", image}, {}},
        {"disklens -d", {disklens, "-d", image}, {}},
        {"cat", {"cat", image}, {}},
        {"disklens -d -i (4x image)", {disklens, "-d", "-i", image4x}, {}},
        {"disklens --json -d -i", {disklens, "--json", "-d", "-i", image}, {}},
        {"disklens --map", {disklens, "--map", map, image}, {}},
    };
    // The listing to a file and cat copying it, side by side in every folder.
    const std::size_t firstFileRow = commands.size();
    // The listing is made once, outside the timing, so that cat has those bytes to copy. Each
    // folder adds exactly two commands, the listing first and cat second, and the report steps
    // through them in pairs.
    for (const std::string& folder : folders) {
        const std::string listing = folder + "/disklens-listing.txt";
        std::string command = "'";
        command.append(disklens).append("' -d -i '").append(image).append("' > '").append(listing).append("'");
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not write %s\n", listing.c_str());
            return 1;
        }
        // Both commands of a pair write to the same folder and so to the same file system; the
        // false keeps a nonzero exit status a failure.
        commands.push_back(
            {"-d -i > file in " + folder, {disklens, "-d", "-i", image}, false, folder + "/disklens-output.txt"});
        commands.push_back({"cat > file in " + folder, {"cat", listing}, false, folder + "/cat-output.txt"});
    }
    // The result is held back until the written files are removed, so a failed run cleans up as
    // well.
    const bool timed = timeRounds(commands, rounds);
    for (const std::string& folder : folders)
        for (const char* name : {"/disklens-listing.txt", "/disklens-output.txt", "/cat-output.txt"})
            std::remove((folder + name).c_str());
    if (!timed)
        return 1;

    const double megabytes = fileMegabytes(image);
    std::printf("image %s: %.1f MB; %d rounds after a warm-up, medians:\n", image.c_str(), megabytes, rounds);
    for (const Command& command : commands) {
        const double seconds = median(command.seconds);
        // The larger image is recognised by the last argument, because its throughput has to be
        // divided out of its own size.
        const double size = command.arguments.back() == image4x ? fileMegabytes(image4x) : megabytes;
        std::printf("  %-26s %9.1f ms %9.0f MB/s\n", command.name.c_str(), seconds * 1e3, size / seconds);
    }
    const double full = median(commands[0].seconds);
    // These are ratios of medians, not medianRatio's median of ratios; below 1 the numerator was
    // faster.
    const double listingRatio = full / median(commands[1].seconds);
    const double verifyRatio = median(commands[2].seconds) / median(commands[3].seconds);
    // Four times the data at the same speed gives 4.0, so the limit of 4.4 leaves a tenth for
    // growth beyond that.
    const double scaling = median(commands[4].seconds) / full;
    const double jsonRatio = median(commands[5].seconds) / full;
    const double mapRatio = median(commands[6].seconds) / median(commands[2].seconds);
    const double peakMiB = static_cast<double>(commands[0].peakResidentKiB) / 1024;
    std::printf("ratios:\n");
    std::printf("  disklens -d -i / xxd      %6.3f  (%s the target of at most 0.12)\n", listingRatio,
                verdict(listingRatio <= 0.12));
    std::printf("  disklens -d / cat         %6.3f  (%s the target of at most 5)\n", verifyRatio,
                verdict(verifyRatio <= 5));
    std::printf("  4x image / 1x image       %6.3f  (%s the target of at most 4.4)\n", scaling,
                verdict(scaling <= 4.4));
    std::printf("  --json -d -i / -d -i      %6.3f  (%s the target of at most 1.5)\n", jsonRatio,
                verdict(jsonRatio <= 1.5));
    std::printf("  --map / -d                %6.3f  (%s the target of at most 1.3)\n", mapRatio,
                verdict(mapRatio <= 1.3));
    // A row's folder follows from its distance to the first pair: with firstFileRow at 7, row 9
    // belongs to folders[1].
    for (std::size_t row = firstFileRow; row + 1 < commands.size(); row += 2) {
        const double fileRatio = median(commands[row].seconds) / median(commands[row + 1].seconds);
        std::printf(
            "  -d -i > file / cat > file %6.3f  (%s the target of at most 1.0, %s the moonshot of 0.85) in %s\n",
            fileRatio, verdict(fileRatio <= 1.0), verdict(fileRatio <= 0.85),
            folders[(row - firstFileRow) / 2].c_str());
        // The run that writes to a file has its own peak, held to the same 16 MiB as the run to
        // /dev/null.
        const double filePeakMiB = static_cast<double>(commands[row].peakResidentKiB) / 1024;
        std::printf("  peak resident memory of -d -i > file: %.1f MiB (%s the target of at most 16 MiB)\n", filePeakMiB,
                    verdict(filePeakMiB <= 16));
    }
    std::printf("peak resident memory of disklens -d -i: %.1f MiB (%s the target of at most 16 MiB)\n", peakMiB,
                verdict(peakMiB <= 16));
    return 0;
}
