// Writes images built by the project's own builder:
//   vqdgen examples DIR     the bundled examples, their listings, track tables
//                           and maps, and the damaged example's table and map; run from
//                           the top of the source tree as `vqdgen examples examples`,
//                           so that each banner names the image as the README shows it
//   vqdgen fuzz-seeds DIR   the fuzz targets' seed corpus: the examples and the
//                           hostile images, each behind option bytes, and
//                           command lines and hex dump offsets
//   vqdgen collection DIR N     N images of one to two MiB for checking folders,
//                           and DIR/manifest.txt with the verdict each should get
//   vqdgen hostile DIR      the hostile images as they are, as NAME.vqd
//   vqdgen benchmark MIB FILE [fuzzy | user=ID]   a large image of at least MIB mebibytes;
//                           with `fuzzy`, every sector is a fuzzy element; with
//                           `user=ID`, INFO's UserId is ID: the same content, another description
//   vqdgen benchmark-disk CYLINDERS FILE   the same tracks on CYLINDERS cylinders, two heads
//   vqdgen copies DIR N     N copies of the example hvl-floppy.vqd (1,182 bytes), for
//                           the fixed cost of an image in a collection
#include "checks/fuzz_input.h"
#include "driver/driver.h"
#include "examples/benchmark_image.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "examples/hostile_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool writeFile(const std::string& path, const vqdbuild::Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool runDisklens(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "disklens");
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    return disklens::runCommand(argv, stdout, stderr) == disklens::statusSuccess;
}

// The image's path with `suffix` in place of ".vqd".
std::string besideImage(const std::string& imagePath, const std::string& suffix)
{
    return imagePath.substr(0, imagePath.size() - 4) + suffix;
}

bool writeListing(const std::string& imagePath, const vqdbuild::ExampleListing& listing)
{
    std::vector<std::string> arguments = listing.options;
    arguments.push_back(imagePath);
    arguments.push_back(besideImage(imagePath, listing.suffix));
    return runDisklens(arguments);
}

int writeExamples(const std::string& directory)
{
    const std::vector<vqdbuild::ExampleImage> listed = vqdbuild::exampleImages();
    for (const auto& example : vqdbuild::picturedExamples()) {
        const std::string path = directory + "/" + example.name;
        if (!writeFile(path, example.bytes)) {
            std::fprintf(stderr, "vqdgen: could not write %s\n", path.c_str());
            return 1;
        }
        const bool isListed = std::any_of(listed.begin(), listed.end(), [&](const vqdbuild::ExampleImage& image) {
            return image.name == example.name;
        });
        if (isListed)
            for (const auto& listing : vqdbuild::exampleListings())
                if (!writeListing(path, listing))
                    return 1;
        if (!runDisklens({"--tracks", path, besideImage(path, ".tracks.txt")}) ||
            !runDisklens({"--map", besideImage(path, ".svg"), path}))
            return 1;
    }
    return 0;
}

// Every example behind every option set, the hostile images behind a few,
// and paths that try to drive the terminal; then, on the smallest example,
// command lines for the command target and offsets for the hex dump target.
int writeFuzzSeeds(const std::string& directory)
{
    const auto writeSeed = [&](const std::string& name, const vqdbuild::Bytes& seed) {
        if (writeFile(directory + "/" + name, seed))
            return true;
        std::fprintf(stderr, "vqdgen: could not write %s/%s\n", directory.c_str(), name.c_str());
        return false;
    };
    const auto writeSeeds = [&](const std::vector<vqdbuild::ExampleImage>& images,
                                std::initializer_list<unsigned> optionSets, std::string_view path) {
        for (const auto& image : images)
            for (const unsigned options : optionSets) {
                const vqdbuild::Bytes seed =
                    vqdbuild::fuzzSeed({(options & 1) != 0, (options & 2) != 0, (options & 4) != 0}, path, image.bytes);
                if (!writeSeed(image.name + "-o" + std::to_string(options) + (path.empty() ? "" : "-named"), seed))
                    return false;
            }
        return true;
    };
    const bool written = writeSeeds(vqdbuild::exampleImages(), {0, 1, 2, 3, 4, 5, 6, 7}, "") &&
                         writeSeeds(vqdbuild::hostileImages(), {0, 3, 7}, "") &&
                         writeSeeds(vqdbuild::exampleImages(), {3}, "t\x1b]0;x\x07\n\x7f\xc2\x9b\xc3\xa9.vqd");
    if (!written)
        return 1;

    // The report target's: the --check --digest --json report of each example and hostile image.
    for (const std::vector<vqdbuild::ExampleImage>& images : {vqdbuild::exampleImages(), vqdbuild::hostileImages()})
        for (const auto& image : images) {
            const std::string path = directory + "/" + image.name + ".vqd";
            std::FILE* report = std::tmpfile();
            if (report == nullptr || !writeFile(path, image.bytes))
                return 1;
            std::vector<std::string> arguments = {"disklens", "--check", "--digest", "--json", path};
            std::vector<char*> argv;
            argv.reserve(arguments.size());
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            disklens::runCommand(argv, report, stderr);
            std::remove(path.c_str());
            std::rewind(report);
            vqdbuild::Bytes seed;
            for (int byte = std::fgetc(report); byte != EOF; byte = std::fgetc(report))
                seed.push_back(static_cast<std::uint8_t>(byte));
            std::fclose(report);
            if (!writeSeed("check-report-" + image.name, seed))
                return 1;
        }

    const vqdbuild::Bytes small = vqdbuild::exampleImages().front().bytes;
    using enum vqdbuild::CommandToken;
    const std::vector<vqdbuild::CommandLine> commandLines = {
        {{}, {check, jobs, jobsOne, folder}, {}},
        {{}, {check, json, strict, image, other}, {}},
        {{}, {check, quiet, jobsTwo, missing, image, folder}, {}},
        {{.errorTerminal = true}, {check, image, other, unreadable}, {}},
        {{}, {lettersAll, unreadable}, {}},
        {{.outputImage = true}, {check, image}, {}},
        {{.outputImage = true}, {dataOption, image}, {}},
        {{.outputFull = true}, {check, image}, {}},
        {{}, {tracks, image, output}, {}},
        {{}, {map, svg, shifted}, {}},
        {{}, {json, lettersAll, image, output}, {}},
        {{.sameFile = true}, {lettersAll, shifted}, {}},
        {{}, {dataOption, imagesOption, image, fullDevice}, {}},
        {{}, {lettersAll, folder}, {}},
        {{}, {lettersAll, image, link}, {}},
        {{.errorFull = true}, {badLetter, image}, {}},
        {{.outputFull = true}, {help}, {}},
        {{}, {version}, {}},
        {{}, {rawBytes, image, rawBytes}, {"-\x1b[", "x\xc2\x9b.vqd"}},
        {{}, {check, against, checkReport, html, page, manifest, manifestFile, image}, {}},
        {{}, {check, json, filesFrom, list, against, checkReport, folder}, {}},
        {{}, {check, html, page, html, page, image}, {}},
        {{}, {report, page, checkReport, against, checkReport}, {}},
        {{}, {report, page, checkReport, checkReport}, {}},
        {{}, {check, manifest, checkReport, against, checkReport, image}, {}},
    };
    for (std::size_t index = 0; index < commandLines.size(); ++index)
        if (!writeSeed("command-" + std::to_string(index),
                       vqdbuild::fuzzSeed({}, vqdbuild::commandParameters(commandLines[index]), small)))
            return 1;
    // Offsets of 64 bits, just below 2^64, and just below 10^5, where the column widens.
    for (const std::string_view offset : {"\xc0\xff\xff\xff\xff\xff\xff\xff\xf0", "\x01\x05", "\x0e\x01"})
        if (!writeSeed("hexdump-" + std::to_string(static_cast<unsigned char>(offset[0])),
                       vqdbuild::fuzzSeed({}, offset, small)))
            return 1;
    return 0;
}

int writeHostileImages(const std::string& directory)
{
    for (const auto& image : vqdbuild::hostileImages()) {
        const std::string path = directory + "/" + image.name + ".vqd";
        if (!writeFile(path, image.bytes)) {
            std::fprintf(stderr, "vqdgen: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int writeCopies(const std::string& directory, std::uint64_t count)
{
    const std::vector<vqdbuild::ExampleImage> examples = vqdbuild::exampleImages();
    const auto copied = std::find_if(examples.begin(), examples.end(), [](const vqdbuild::ExampleImage& image) {
        return image.name == "hvl-floppy.vqd";
    });
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::string number = std::to_string(index);
        std::string path = directory + "/copy-";
        path.append(number.size() < 5 ? 5 - number.size() : 0, '0').append(number).append(".vqd");
        if (!writeFile(path, copied->bytes)) {
            std::fprintf(stderr, "vqdgen: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

template <typename Writer>
int writeLargeImage(const char* path, Writer writer)
{
    std::FILE* file = std::fopen(path, "wb");
    const bool written = file != nullptr && writer(file);
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "vqdgen: could not write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "examples")
        return writeExamples(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "fuzz-seeds")
        return writeFuzzSeeds(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "collection") {
        if (vqdbuild::writeCollection(argv[2], std::strtoull(argv[3], nullptr, 10)))
            return 0;
        std::fprintf(stderr, "vqdgen: could not write the collection in %s\n", argv[2]);
        return 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "hostile")
        return writeHostileImages(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "copies")
        return writeCopies(argv[2], std::strtoull(argv[3], nullptr, 10));
    const std::string_view variant = argc == 5 ? argv[4] : "";
    if ((argc == 4 || variant == "fuzzy" || variant.starts_with("user=")) && std::string_view(argv[1]) == "benchmark") {
        const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
        const auto userId =
            static_cast<std::uint32_t>(variant.starts_with("user=") ? std::strtoul(argv[4] + 5, nullptr, 10) : 0);
        return writeLargeImage(argv[3], [&](std::FILE* file) {
            return vqdbuild::writeBenchmarkImage(file, bytes, {.fuzzy = variant == "fuzzy", .userId = userId});
        });
    }
    if (argc == 4 && std::string_view(argv[1]) == "benchmark-disk") {
        const auto cylinders = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        return writeLargeImage(argv[3], [&](std::FILE* file) { return vqdbuild::writeBenchmarkDisk(file, cylinders); });
    }
    std::fprintf(stderr, "Usage: vqdgen examples DIR | vqdgen fuzz-seeds DIR | vqdgen hostile DIR | "
                         "vqdgen collection DIR N | vqdgen benchmark MIB FILE [fuzzy | user=ID] | "
                         "vqdgen benchmark-disk CYLINDERS FILE | vqdgen copies DIR N\n");
    return 1;
}
