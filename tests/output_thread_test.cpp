// The writer thread hands the listing on byte for byte as the synchronous
// output does, to a file, a pipe and a device that takes nothing, and a
// failed write still stops the decoding within a few buffers.
#include "builder/image_builder.h"
#include "common/common.h"
#include "driver/driver.h"
#include "examples/benchmark_image.h"
#include "listeners/text/text_listing.h"
#include "pipes.h"
#include "platform/files.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#endif

namespace disklens::testing {
namespace {

using namespace vqdbuild;

struct Listed {
    std::string bytes;
    bool written;
    std::uint64_t decodedTo;  // how far the decoders read
};

Bytes benchmarkImage(std::uint64_t size)
{
    std::FILE* file = temporaryStream();
    EXPECT_TRUE(writeBenchmarkImage(file, size));
    const std::string bytes = contentsOf(file);
    std::fclose(file);
    return {bytes.begin(), bytes.end()};
}

// Who writes the listing: the decoding thread, or a writer thread.
enum class Writer { decoder, thread };

Listed listTo(std::FILE* stream, Writer writer, const Bytes& image)
{
    Output out = writer == Writer::thread ? threadedFileOutput(stream) : fileOutput(stream);
    std::string alarmText;
    Output alarms = memoryOutput(alarmText);
    TextListing listing(out, alarms, {.dumpData = true, .dumpImages = true});
    ImageInput input = memoryInput(image);
    runListing(input, "image.vqd", listing);
    return {{}, flushOutput(out), input.position};
}

Listed listToFile(Writer writer, const Bytes& image)
{
    std::FILE* file = temporaryStream();
    Listed listed = listTo(file, writer, image);
    listed.bytes = contentsOf(file);
    std::fclose(file);
    return listed;
}

Listed listToPipe(Writer writer, const Bytes& image)
{
    const Pipe pipe = makePipe();
    std::string drained;
    std::thread reader([&] { drained = readAll(pipe.readEnd); });
#ifdef _WIN32
    std::FILE* stream = _fdopen(pipe.writeEnd, "wb");
#else
    std::FILE* stream = fdopen(pipe.writeEnd, "wb");
#endif
    Listed listed = listTo(stream, writer, image);
    std::fclose(stream);
    reader.join();
    closeEnd(pipe.readEnd);
    listed.bytes = std::move(drained);
    return listed;
}

TEST(WriterThread, WritesTheListingAsTheSynchronousOutputDoes)
{
    const Bytes image = benchmarkImage(3u << 20);
    const std::function<Listed(Writer, const Bytes&)> ways[] = {listToFile, listToPipe};
    for (const auto& listed : ways) {
        const Listed synchronous = listed(Writer::decoder, image);
        const Listed threaded = listed(Writer::thread, image);
        EXPECT_TRUE(synchronous.written && threaded.written);
        EXPECT_GT(threaded.bytes.size(), 4 * threadedBufferSize);  // several handovers
        EXPECT_TRUE(threaded.bytes == synchronous.bytes);
        EXPECT_EQ(threaded.decodedTo, image.size());
    }
}

TEST(WriterThread, AFailedWriteStopsTheDecodingWithinAFewBuffers)
{
    const std::optional<std::string> full = fullDevicePath();
    if (!full)
        GTEST_SKIP() << "Windows has no device that is always full";
    const Bytes image = benchmarkImage(8u << 20);
    for (const Writer writer : {Writer::decoder, Writer::thread}) {
        SCOPED_TRACE(writer == Writer::thread ? "writer thread" : "synchronous");
        std::FILE* stream = openFile(full->c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        const Listed listed = listTo(stream, writer, image);
        std::fclose(stream);
        EXPECT_FALSE(listed.written);
        // The listing is about five times the image: the few buffers of it
        // handed over before the failure is seen come from well under a fifth.
        EXPECT_LT(listed.decodedTo, image.size() / 5) << "bytes of the image decoded";
    }
}

// Text in every size of piece: short lines, room asked for in place, and
// texts longer than a buffer, which go after everything queued before them.
TEST(WriterThread, KeepsPiecesOfEverySizeInOrder)
{
    std::string expected;
    std::FILE* file = temporaryStream();
    {
        Output out = threadedFileOutput(file, 1024);
        for (int round = 0; round < 200; ++round) {
            const std::string line = "line " + std::to_string(round) + "\n";
            const std::string longText(round % 7 == 0 ? 5000 : 0, static_cast<char>('a' + round % 26));
            writeText(out, line);
            writeText(out, longText);
            char* room = reserveOutput(out, 3000);
            std::fill_n(room, 3000, '.');
            commitOutput(out, 3000);
            expected += line + longText + std::string(3000, '.');
        }
        EXPECT_TRUE(flushOutput(out));
    }
    EXPECT_TRUE(contentsOf(file) == expected);
    std::fclose(file);
}

}  // namespace
}  // namespace disklens::testing
