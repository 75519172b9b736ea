// --diff's comparison of data blocks, swept: two images read side by side on
// two threads, each block compared with the other image's as it comes
// (FormComparison), reach the comparison their blocks' SHA-256 digests reach,
// word for word and track for track. The pairs are made by the fuzz targets'
// own mutator from the examples and from disks of many tracks, whose copies
// with their tracks turned round pass the budget of kept blocks.
#include "builder/image_builder.h"
#include "content/content.h"
#include "driver/content_reading.h"
#include "examples/example_images.h"
#include "listeners/content/content_listener.h"
#include "model/disk_model.h"
#include "writers/comparison/comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed);
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* first, std::size_t firstSize,
                                                 const std::uint8_t* second, std::size_t secondSize, std::uint8_t* out,
                                                 std::size_t maxOutSize, unsigned seed);

// What libFuzzer's own mutations stand for here: a byte changed, which breaks a checksum.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t)
{
    if (size != 0)
        data[(size * 7 / 11) % size] ^= 0x20;
    return size;
}

namespace disklens::testing {
namespace {

using vqdbuild::Bytes;

struct Unobserved final : InputObserver {
    void passed(std::span<const std::uint8_t>) override {}
};

struct Reading {
    explicit Reading(bool exact)
        : content(exact ? ContentListener::FuzzyBytes::content : ContentListener::FuzzyBytes::notContent,
                  HashOn::callersThread)
    {}
    Reading(bool exact, FormComparison::Side& side)
        : content(exact ? ContentListener::FuzzyBytes::content : ContentListener::FuzzyBytes::notContent, side)
    {}
    DiskModel model;
    ContentListener content;
};

void readImage(const Bytes& image, Reading& reading)
{
    ImageInput input = memoryInput(image);
    Unobserved observer;
    readContent(input, "image.vqd", reading.model, reading.content, observer);
}

std::string reportOf(const Reading& first, const Reading& second, const Comparison& comparison, bool exact)
{
    const ImageSide a{"first.vqd", first.model.disk(), first.content.content()};
    const ImageSide b{"second.vqd", second.model.disk(), second.content.content()};
    return writtenText([&](Output& out) { writeComparisonJson(out, a, b, comparison, exact); }, 1 << 16);
}

// Both reports of a pair, or nothing when either is not an image: by the
// blocks' digests, one image after the other; and side by side.
std::optional<std::array<std::string, 2>> bothReports(const Bytes& first, const Bytes& second, bool exact)
{
    std::array<Reading, 2> hashed = {Reading(exact), Reading(exact)};
    readImage(first, hashed[0]);
    readImage(second, hashed[1]);
    if (!hashed[0].model.disk().isImage() || !hashed[1].model.disk().isImage())
        return std::nullopt;
    const bool identical = first == second;
    const ImageSide a{"first.vqd", hashed[0].model.disk(), hashed[0].content.content()};
    const ImageSide b{"second.vqd", hashed[1].model.disk(), hashed[1].content.content()};
    const std::string byDigests = reportOf(hashed[0], hashed[1], compareImages(a, b, identical), exact);

    FormComparison forms(writeBlockForm, exact, true);
    std::array<Reading, 2> compared = {Reading(exact, forms.side(0)), Reading(exact, forms.side(1))};
    std::thread reader(readImage, std::cref(second), std::ref(compared[1]));
    readImage(first, compared[0]);
    reader.join();
    const ImageSide c{"first.vqd", compared[0].model.disk(), compared[0].content.content()};
    const ImageSide d{"second.vqd", compared[1].model.disk(), compared[1].content.content()};
    return std::array{byDigests, reportOf(compared[0], compared[1], compareImages(c, d, identical, &forms), exact)};
}

Bytes mutated(const Bytes& image, unsigned seed)
{
    Bytes room = image;
    room.resize(image.size() + 4096);
    room.resize(LLVMFuzzerCustomMutator(room.data(), image.size(), room.size(), seed));
    return room;
}

Bytes crossed(const Bytes& first, const Bytes& second, unsigned seed)
{
    Bytes out(first.size() + second.size());
    out.resize(LLVMFuzzerCustomCrossOver(first.data(), first.size(), second.data(), second.size(), out.data(),
                                         out.size(), seed));
    return out;
}

// A disk of `cylinders` by two heads, its tracks from the first or from the
// last, each an IMGE record with its block of two sectors, a fuzzy element
// on every seventh track, the keys used again (a key takes 255 values);
// `changed`, when given, is the track whose first
// sector holds one byte otherwise.
Bytes manyTracks(std::uint32_t cylinders, bool fromTheLast, std::optional<std::uint32_t> changed = std::nullopt)
{
    using namespace vqdbuild;
    Bytes image =
        join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2, .MaxCyl = cylinders - 1, .MaxHead = 1}))});
    for (std::uint32_t step = 0; step < 2 * cylinders; ++step) {
        const std::uint32_t number = fromTheLast ? 2 * cylinders - 1 - step : step;
        std::vector<Descriptor> sectors;
        for (std::uint32_t sector = 0; sector < 2; ++sector) {
            Bytes payload = pseudoRandom(1024, number * 2 + sector);
            if (changed == number && sector == 0)
                payload[100] ^= 1;
            Descriptor descriptor{.BlkBits = 16 * 1028, .GapBits = 64, .EType = 1, .Flg = 1, .GapVal = 0x4E};
            descriptor.gapStream = stream({gapElement(1, 32)});
            const bool fuzzy = number % 7 == 6 && sector == 1;
            descriptor.dataStream =
                stream({dataElement(1, {0x44, 0x89, 0x44, 0x89}), dataElement(fuzzy ? 5 : 2, payload, 2)});
            sectors.push_back(descriptor);
        }
        append(image, record("IMGE", imageBody({.Cyl = number / 2,
                                                .Head = number % 2,
                                                .Size = 4200,
                                                .DataBits = 2 * 16 * 1028,
                                                .GapBits = 128,
                                                .Bits = 2 * 16 * 1028 + 128,
                                                .BlockCnt = 2,
                                                .DataID = number % 250 + 1})));
        append(image, dataRecord(dataBlock(sectors), number % 250 + 1, {.BitSize = 2 * 16 * 1028 + 128}));
    }
    return image;
}

void expectTheSameReports(const Bytes& first, const Bytes& second, bool exact)
{
    const std::optional<std::array<std::string, 2>> reports = bothReports(first, second, exact);
    if (reports) {
        EXPECT_EQ((*reports)[1], (*reports)[0]);
    }
}

TEST(DiffSweep, MutatedPairsCompareAsTheirDigestsDo)
{
    std::vector<Bytes> bases;
    for (const vqdbuild::ExampleImage& example : vqdbuild::exampleImages())
        bases.push_back(example.bytes);
    bases.push_back(manyTracks(6, false));
    std::mt19937 random(35);
    for (unsigned pair = 0; pair < 3000; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        const Bytes& base = bases[random() % bases.size()];
        Bytes first = base;
        for (unsigned edits = random() % 3; edits > 0; --edits)
            first = mutated(first, random());
        Bytes second = first;
        switch (random() % 4) {
        case 0:
            break;
        case 1:
            second = mutated(first, random());
            break;
        case 2:
            second = mutated(mutated(base, random()), random());
            break;
        default:
            second = crossed(first, mutated(first, random()), random());
        }
        expectTheSameReports(first, second, pair % 2 == 1);
    }
}

// Past the budget, the image ahead hashes what it keeps: one byte in another
// place is still found, wherever the track lies in either image.
TEST(DiffSweep, TracksInAnotherOrderPastTheBudgetAreComparedByTheirDigests)
{
    const std::uint32_t cylinders = 400;  // 1.6 MiB of blocks
    ASSERT_GT(manyTracks(cylinders, false).size(), 3 * FormComparison::budget / 2);
    const Bytes inOrder = manyTracks(cylinders, false);
    for (const std::uint32_t changed : {0u, 1u, 300u, 400u, 600u, 799u}) {
        SCOPED_TRACE("track " + std::to_string(changed));
        const std::optional<std::array<std::string, 2>> reports =
            bothReports(inOrder, manyTracks(cylinders, true, changed), false);
        ASSERT_TRUE(reports);
        EXPECT_EQ((*reports)[1], (*reports)[0]);
        EXPECT_NE((*reports)[1].find("\"result\":\"different\""), std::string::npos) << (*reports)[1].substr(0, 300);
    }
    expectTheSameReports(inOrder, manyTracks(cylinders, true), false);
    expectTheSameReports(inOrder, manyTracks(cylinders, true), true);
    expectTheSameReports(inOrder, manyTracks(cylinders, false, 500), false);
}

}  // namespace
}  // namespace disklens::testing
