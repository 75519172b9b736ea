// The pictures of damaged images, swept: every truncation of the bundled
// examples and single-byte changes of the smallest. Whatever the damage, the
// pictures stay printable, and they say the image is damaged whenever its
// listing has a problem line.
#include "listing_capture.h"
#include "map_capture.h"

#include "checks/listing_checks.h"
#include "examples/example_images.h"
#include "writers/pictures/disk_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace disklens::testing {
namespace {

using vqdbuild::Bytes;

// Empty when the pictures of `image` keep their promises; otherwise what is wrong.
std::string picturesProblem(const Bytes& image)
{
    const DiskFacts disk = diskOf(image);
    // "*** N bits out of M = Looping required" tells how a gap is encoded, not a problem.
    std::istringstream listing(listImage(image, optionsFrom("di")).text);
    bool listedProblem = false;
    for (std::string line; std::getline(listing, line);)
        listedProblem |= line.find("***") != std::string::npos && !line.ends_with("= Looping required");
    if (listedProblem && !disk.damaged())
        return "the listing has a problem line, the verdict is: " + diskVerdict(disk);
    if (const std::string problem = vqdbuild::listingProblem(trackTableOf(disk)); !problem.empty())
        return "table: " + problem;
    const std::string svg = svgMapOf(disk);
    const auto raw =
        std::find_if(svg.begin(), svg.end(), [](char byte) { return byte != '\n' && (byte < 0x20 || byte > 0x7E); });
    if (raw != svg.end())
        return "map: raw byte at " + std::to_string(raw - svg.begin());
    if (!svg.ends_with("</svg>\n"))
        return "map: no end";
    return {};
}

TEST(MapSweep, EveryTruncationOfTheExamples)
{
    for (const auto& example : vqdbuild::exampleImages()) {
        for (std::size_t length = 0; length < example.bytes.size(); ++length) {
            const std::string problem =
                picturesProblem(Bytes(example.bytes.begin(), example.bytes.begin() + static_cast<long>(length)));
            ASSERT_EQ(problem, "") << example.name << " cut at " << length;
        }
    }
}

TEST(MapSweep, SingleByteChangesOfTheSmallestExample)
{
    std::vector<vqdbuild::ExampleImage> examples = vqdbuild::exampleImages();
    Bytes image = std::min_element(examples.begin(), examples.end(), [](const auto& a, const auto& b) {
                      return a.bytes.size() < b.bytes.size();
                  })->bytes;
    for (std::size_t position = 0; position < image.size(); ++position) {
        const std::uint8_t original = image[position];
        const unsigned values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, original ^ 0x01u, original ^ 0x10u, original ^ 0x80u};
        for (const unsigned value : values) {
            image[position] = static_cast<std::uint8_t>(value);
            ASSERT_EQ(picturesProblem(image), "") << "byte " << position << " set to " << value;
        }
        image[position] = original;
    }
}

}  // namespace
}  // namespace disklens::testing
