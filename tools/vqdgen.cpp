// Writes the bundled example images and their listings:
//   vqdgen examples DIR
// run from the top of the source tree as `vqdgen examples examples`, so that
// the banner of each listing names the image as the README shows it.
#include "driver/driver.h"
#include "examples/example_images.h"

#include <cstdio>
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

bool writeListing(const std::string& imagePath, const vqdbuild::ExampleListing& listing)
{
    std::vector<std::string> arguments{"disklens"};
    arguments.insert(arguments.end(), listing.options.begin(), listing.options.end());
    arguments.push_back(imagePath);
    arguments.push_back(imagePath.substr(0, imagePath.size() - 4) + listing.suffix);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    return disklens::runCommand(argv, stdout, stderr) == disklens::statusListed;
}

int writeExamples(const std::string& directory)
{
    for (const auto& example : vqdbuild::exampleImages()) {
        const std::string path = directory + "/" + example.name;
        if (!writeFile(path, example.bytes)) {
            std::fprintf(stderr, "vqdgen: could not write %s\n", path.c_str());
            return 1;
        }
        for (const auto& listing : vqdbuild::exampleListings())
            if (!writeListing(path, listing))
                return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "examples")
        return writeExamples(argv[2]);
    std::fprintf(stderr, "Usage: vqdgen examples DIR\n");
    return 1;
}
