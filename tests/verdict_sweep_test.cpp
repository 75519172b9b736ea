// The verdict's promise, swept: every single-bit change of an intact image is
// DAMAGED, and --diff never calls it the SAME disk; every cut is DAMAGED
// unless what is left breaks no rule of the records, as the rules of
// tools/checks read them without the model.
#include "map_capture.h"

#include "builder/image_builder.h"
#include "checks/damage_rules.h"
#include "common/verdict_words.h"
#include "content/content_comparison.h"
#include "driver/content_reading.h"
#include "examples/example_images.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

struct SweptImage {
    std::string name;
    Bytes bytes;
    bool everyBit;  // otherwise one bit of every byte, chosen at random
};

// A disk of `cylinders` by two heads under `encoder`: sectors with sync
// marks, sizes of one and two bytes, a fuzzy element on every fifth track,
// gap streams with forward and backward lists under encoder type 2, and the
// extension records at the end.
Bytes sweptDisk(std::uint32_t encoder, std::uint32_t cylinders, std::size_t sectorBytes)
{
    Bytes image = join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = encoder,
                                                                     .MaxCyl = cylinders - 1,
                                                                     .MaxHead = 1,
                                                                     .Date = 20261225,
                                                                     .Platform = {1, 0, 0, 0}}))});
    for (std::uint32_t number = 0; number < 2 * cylinders; ++number) {
        std::vector<Descriptor> sectors;
        for (std::uint32_t sector = 0; sector < 2; ++sector) {
            Descriptor descriptor{.BlkBits = static_cast<std::uint32_t>(16 * (4 + sectorBytes)),
                                  .GapBits = 128,
                                  .EType = 1,
                                  .Flg = encoder == 2 ? 3u : 0u,
                                  .GapVal = 0x4E};
            if (encoder == 2)
                descriptor.gapStream =
                    join({stream({gapElement(1, 48), gapValue(8, 0x4E)}), stream({gapElement(1, 16)})});
            const bool fuzzy = number % 5 == 4 && sector == 1;
            descriptor.dataStream = stream({dataElement(1, {0x44, 0x89, 0x44, 0x89}),
                                            dataElement(fuzzy ? 5 : 2, pseudoRandom(sectorBytes, number * 2 + sector),
                                                        sectorBytes > 255 ? 2 : 1)});
            sectors.push_back(descriptor);
        }
        const Bytes block = dataBlock(sectors);
        append(image, record("IMGE", imageBody({.Cyl = number / 2,
                                                .Head = number % 2,
                                                .Size = 12668,
                                                .DataBits = 2 * sectors[0].BlkBits,
                                                .GapBits = 256,
                                                .Bits = 2 * sectors[0].BlkBits + 256,
                                                .BlockCnt = 2,
                                                .Flag = number % 5 == 4 ? 1u : 0u,
                                                .DataID = number + 1})));
        append(image, dataRecord(block, number + 1, {.BitSize = 2 * sectors[0].BlkBits + 256}));
    }
    append(image, record("CTEI", extensionInfoBody({.VQD_File_CRC = 0x1234, .Analyzer_rev = 3})));
    append(image, record("CTEX", extensionTrackBody({.Track = 0, .TrkSize = 12668})));
    append(image, record("CTEX", extensionTrackBody({.Track = 1, .Side = 1, .TrkSize = 12668})));
    return image;
}

std::vector<SweptImage> sweptImages()
{
    std::vector<SweptImage> images;
    for (const ExampleImage& example : exampleImages())
        images.push_back({example.name, example.bytes, true});
    images.push_back({"a small disk of encoder type 1", sweptDisk(1, 3, 24), true});
    images.push_back({"a small disk of encoder type 2", sweptDisk(2, 3, 24), true});
    images.push_back({"a larger disk of encoder type 2", sweptDisk(2, 20, 300), false});
    return images;
}

std::string verdictOf(const Bytes& image)
{
    return wordOf(diskOf(image).verdict.verdict);
}

// --diff's word for two images in memory, as the tool reaches it.
std::string comparisonWordOf(const Bytes& first, const Bytes& second)
{
    struct Unobserved final : InputObserver {
        void passed(std::span<const std::uint8_t>) override {}
    };
    struct Reading {
        DiskModel model;
        ContentListener content{ContentListener::FuzzyBytes::notContent};
    };
    Reading readings[2];
    const Bytes* images[2] = {&first, &second};
    for (std::size_t side = 0; side < 2; ++side) {
        ImageInput input = memoryInput(*images[side]);
        Unobserved observer;
        readContent(input, "image.vqd", readings[side].model, readings[side].content, observer);
        if (!readings[side].model.disk().isImage())
            return "TROUBLE";
    }
    const Comparison comparison =
        compareImages({"first.vqd", readings[0].model.disk(), readings[0].content.content()},
                      {"second.vqd", readings[1].model.disk(), readings[1].content.content()}, first == second);
    return wordOf(comparison.word);
}

TEST(VerdictSweep, TheSweptImagesAreIntact)
{
    for (const SweptImage& image : sweptImages()) {
        SCOPED_TRACE(image.name);
        const std::string verdict = verdictOf(image.bytes);
        EXPECT_TRUE(verdict == "OK" || verdict == "NOTES") << verdict;
    }
}

TEST(VerdictSweep, EverySingleBitChangeIsDamage)
{
    std::mt19937 random(25);
    for (const SweptImage& image : sweptImages()) {
        SCOPED_TRACE(image.name);
        Bytes changed = image.bytes;
        std::size_t flips = 0;
        for (std::size_t position = 0; position < changed.size(); ++position) {
            const unsigned randomBit = random() % 8;
            for (unsigned bit = image.everyBit ? 0 : randomBit; bit < (image.everyBit ? 8 : randomBit + 1); ++bit) {
                changed[position] ^= static_cast<std::uint8_t>(1u << bit);
                const std::string verdict = verdictOf(changed);
                ASSERT_EQ(verdict, "DAMAGED") << "bit " << bit << " of byte " << position << " changed";
                // --diff against a sample of them: never the same disk.
                if (++flips % 97 == 0) {
                    const std::string word = comparisonWordOf(image.bytes, changed);
                    ASSERT_EQ(word, "DIFFERENT") << "bit " << bit << " of byte " << position << " changed";
                }
                changed[position] = image.bytes[position];
            }
        }
    }
}

// A cut that leaves what breaks no rule cannot be told from an image written
// so: at a boundary between the trailing extension records, inside zero
// padding, before a last track that holds no block. Every other cut is
// damage, and a file shorter than a header is no image.
TEST(VerdictSweep, EveryCutIsDamageUnlessWhatIsLeftBreaksNoRule)
{
    for (const SweptImage& image : sweptImages()) {
        SCOPED_TRACE(image.name);
        std::vector<std::size_t> intactCuts;
        for (std::size_t length = 0; length <= image.bytes.size(); ++length) {
            const Bytes cut(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            const std::string verdict = verdictOf(cut);
            const RulesReading rules = readByRules(cut);
            if (length < 12) {
                ASSERT_EQ(verdict, "UNREADABLE") << "cut at " << length;
            } else if (rules.breach) {
                ASSERT_EQ(verdict, "DAMAGED") << "cut at " << length << ": " << ruleWords(rules.breach->rule);
            } else {
                ASSERT_TRUE(verdict == "OK" || verdict == "NOTES") << "cut at " << length << ": " << verdict;
                intactCuts.push_back(length);
            }
        }
        // The whole image, and no more than a cut before each extension record.
        ASSERT_FALSE(intactCuts.empty());
        EXPECT_EQ(intactCuts.back(), image.bytes.size());
        EXPECT_LE(intactCuts.size(), 4u);
    }
}

}  // namespace
}  // namespace disklens::testing
