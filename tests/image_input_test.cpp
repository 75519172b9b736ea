// The input reads files ahead into a window and hands blocks out where they
// lie, grows a copy of its own for blocks that do not fit, and steps over
// distant bytes; from a pipe it cannot know the size; a regular file may be
// read ahead in stripes by threads of their own. Whatever the path, the
// listing is the one the same bytes give from memory.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "common/sanitizers.h"
#include "driver/driver.h"
#include "examples/benchmark_image.h"
#include "examples/example_images.h"
#include "examples/hostile_images.h"
#include "pipes.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

using namespace vqdbuild;

std::string listedFrom(std::FILE* file, RunOptions options, bool inStripes = false)
{
    ListingCapture capture(options);
    ImageInput input = fileInput(file);
    if (inStripes)
        readInStripes(input, 0, {}, 2);
    runListing(input, "", capture.run());
    EXPECT_FALSE(input.failed);
    return capture.text();
}

std::string listedFromPipe(const Bytes& image, RunOptions options)
{
    const Pipe pipe = makePipe();
    std::thread writer([&] {
        for (std::size_t done = 0; done < image.size();) {
            const std::size_t step = std::min<std::size_t>(image.size() - done, 50000);
#ifdef _WIN32
            const int written = _write(pipe.writeEnd, image.data() + done, static_cast<unsigned>(step));
#else
            const ssize_t written = ::write(pipe.writeEnd, image.data() + done, step);
#endif
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        closeEnd(pipe.writeEnd);
    });
#ifdef _WIN32
    std::FILE* file = _fdopen(pipe.readEnd, "rb");
#else
    std::FILE* file = fdopen(pipe.readEnd, "rb");
#endif
    std::string listed = listedFrom(file, options);
    writer.join();
    std::fclose(file);
    return listed;
}

// Where two listings part, for a message that stays short however long they are.
std::size_t partingAt(const std::string& listed, const std::string& expected)
{
    return static_cast<std::size_t>(
        std::mismatch(listed.begin(), listed.end(), expected.begin(), expected.end()).first - listed.begin());
}

// Images that reach every way of reading: small ones, many tracks refilling
// the window, blocks larger than it and than a stripe, distant bytes stepped
// over, and each cut at places that end inside a header, a body and a block.
std::vector<Bytes> imagesToRead(const std::string& folder)
{
    std::vector<Bytes> images;
    for (const ExampleImage& example : exampleImages())
        images.push_back(example.bytes);
    for (const ExampleImage& hostile : hostileImages())
        images.push_back(hostile.bytes);
    const std::string benchmark = folder + "/benchmark.vqd";
    std::FILE* file = std::fopen(benchmark.c_str(), "wb");
    EXPECT_TRUE(file != nullptr && writeBenchmarkImage(file, 3u << 20));
    std::fclose(file);
    const std::string bytes = readFile(benchmark);
    images.emplace_back(bytes.begin(), bytes.end());
    // Blocks damaged at their ends and within, which a stripe's checksums cover.
    Bytes damaged = images.back();
    for (const std::size_t position : {100000u, 983039u, 983040u, 1500001u, 2222222u})
        damaged[position] ^= 0x20;
    images.push_back(std::move(damaged));
    Bytes large(300000);
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<std::uint8_t>(index * 131 + 7);
    const Bytes largeBlock = dataBlock({{.BlkBits = 64, .dataStream = stream({dataElement(2, Bytes(200, 0x5A))})}});
    Bytes withLarge = largeBlock;
    append(withLarge, large);
    images.push_back(join({record("INFO", infoBody({})), record("IMGE", imageBody({.BlockCnt = 1, .DataID = 1})),
                           record("ABCD", large), dataRecord(withLarge, 1), record("ZOLT", large),
                           dataRecord(Bytes(40000, 1), 2), record("CTEI", extensionInfoBody({}))}));
    // A block larger than a stripe, which no stripe holds whole.
    images.push_back(join({images.back(), dataRecord(Bytes(std::size_t{2} << 20, 3), 3), record("ZOLT", {})}));
    const std::size_t whole = images.size();
    for (std::size_t index = whole - 3; index < whole; ++index)
        for (const std::size_t cut : {std::size_t{5}, std::size_t{100}, std::size_t{70000}, std::size_t{400000},
                                      images[index].size() - 9, images[index].size() - 1})
            images.emplace_back(images[index].begin(),
                                images[index].begin() + static_cast<long>(std::min(cut, images[index].size())));
    return images;
}

TEST(ImageInput, FilesAndPipesListAsMemoryDoes)
{
    const std::string folder = scratchDirectory("input").string();
    const std::string path = folder + "/image.vqd";
    for (const Bytes& image : imagesToRead(folder)) {
        for (const RunOptions options :
             {RunOptions{.dumpData = true, .dumpImages = true}, RunOptions{.dumpImages = true}}) {
            SCOPED_TRACE(std::to_string(image.size()) + " bytes, -d " + (options.dumpData ? "on" : "off"));
            const std::string expected = listImageNamed(image, options, "").text;
            writeFile(path, image);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            const std::string listed = listedFrom(file, options);
            EXPECT_TRUE(listed == expected) << "the listings part at byte " << partingAt(listed, expected);
            std::fclose(file);
            file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            const std::string striped = listedFrom(file, options, true);
            EXPECT_TRUE(striped == expected)
                << "read in stripes, the listings part at byte " << partingAt(striped, expected);
            std::fclose(file);
            EXPECT_EQ(listedFromPipe(image, options), expected);
        }
    }
}

// Remembers how the listing ended, and cuts the file it reads once `cutAfter` records were seen.
class CuttingListener final : public Listener {
public:
    CuttingListener(std::string path, std::uint64_t cutTo, int cutAfter)
        : path_(std::move(path)), cutTo_(cutTo), cutAfter_(cutAfter)
    {}
    RunOptions needs() const override { return {.dumpData = true, .dumpImages = true}; }
    void record(const RecordSummary&) override
    {
        if (--cutAfter_ == 0)
            std::filesystem::resize_file(path_, cutTo_);
    }
    void endImage(const ImageEnd& imageEnd) override { end = imageEnd; }

    std::optional<ImageEnd> end;

private:
    std::string path_;
    std::uint64_t cutTo_;
    int cutAfter_;
};

// A file cut while it is read ends like a file that was that short all
// along, wherever the reading stands: the bytes read ahead are listed, the
// rest is missing, and no span points into bytes that are gone.
TEST(ImageInput, AFileCutWhileItIsReadEndsWhereItsBytesEnd)
{
    const std::string path = scratchDirectory("input-cut").string() + "/image.vqd";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file != nullptr && writeBenchmarkImage(file, 8u << 20));
        std::fclose(file);
    }
    const std::uint64_t size = std::filesystem::file_size(path);
    constexpr std::uint64_t cutTo = (2u << 20) + 5;
    for (const bool inStripes : {false, true})
        for (const int cutAfter : {1, 200}) {
            SCOPED_TRACE(std::to_string(cutAfter) + (inStripes ? " in stripes" : ""));
            std::filesystem::resize_file(path, size);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            {
                CuttingListener listener(path, cutTo, cutAfter);
                ImageInput input = fileInput(file);
                if (inStripes)
                    readInStripes(input, 0, {}, 2);
                runListing(input, path, listener);
                EXPECT_FALSE(input.failed);
                ASSERT_TRUE(listener.end.has_value());
                EXPECT_NE(listener.end->reason, EndReason::readError);
                EXPECT_GE(input.position, cutTo);
                EXPECT_LT(input.position, size);
            }
            std::fclose(file);
        }
}

#if defined(DISKLENS_ADDRESS_SANITIZER)
// A span is valid until the next read: one kept longer must fail loudly, not
// show other bytes.
TEST(ImageInputDeathTest, ASpanKeptPastTheNextReadFailsLoudly)
{
    const std::string path = scratchDirectory("input-span").string() + "/bytes";
    writeFile(path, Bytes(600000, 7));
    EXPECT_DEATH(
        {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            ImageInput input = fileInput(file);
            BlockBytes block;
            readBlock(input, 1000, block);
            const std::span<std::uint8_t> kept = block.bytes();
            std::vector<std::uint8_t> more(300000);
            readExactly(input, more);
            std::printf("%d", kept[0]);
        },
        "use-after-free");
}
#endif

}  // namespace
}  // namespace disklens::testing
