// Damaged images, swept: every truncation point and every single-byte change
// of the bundled examples, and lengths that claim far more than the file holds.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "checks/listing_checks.h"
#include "common/byte_order.h"
#include "examples/example_images.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// Where each record of a well-formed image lies.
struct RecordSpan {
    std::string id;
    std::uint32_t start;
    // Header and body together, as the record states it; the block after a DATA record is not
    // included.
    std::uint32_t length;
    std::uint32_t bodyEnd;
    std::uint32_t blockSize;  // of the block after a DATA record, else 0
};

// Walks from record to record by their stated lengths. The image must be well formed: each length
// has to cover at least its own header, or the walk would not advance.
std::vector<RecordSpan> recordsOf(const Bytes& image)
{
    std::vector<RecordSpan> records;
    std::uint32_t start = 0;
    // A header takes 12 bytes; with fewer left the walk ends, as it does exactly at the end of the
    // image.
    while (start + 12 <= image.size()) {
        RecordSpan span{std::string(image.begin() + start, image.begin() + start + 4), start,
                        loadBigEndian32(&image[start + 4]), 0, 0};
        span.bodyEnd = start + span.length;
        // 28 bytes are the header and a 16-byte body, whose first word, at offset 12, is the block
        // size.
        if (span.id == "DATA" && span.length == 28)
            span.blockSize = loadBigEndian32(&image[start + 12]);
        records.push_back(span);
        // For a DATA record at 176 with a 40-byte block, bodyEnd is 204 and the next record starts
        // at 244.
        start = span.bodyEnd + span.blockSize;
    }
    return records;
}

// Bits 0, 1 and 2 set the first three members in the order they are declared, so 0 to 7 run
// through all the combinations; 5 sets the first and the third.
RunOptions optionsOf(unsigned bits)
{
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// `length` must not exceed the image's size. The cast gives the iterator the signed offset it
// takes.
Bytes prefix(const Bytes& image, std::size_t length)
{
    return Bytes(image.begin(), image.begin() + static_cast<long>(length));
}

// Lists under a name that tries to drive the terminal, checks every promise
// of the listing, banner included, and returns what follows the banner.
ListingResult listChecked(const Bytes& image, RunOptions options)
{
    // The name holds an escape sequence, a bell, a line end and the UTF-8 form of the control
    // character U+009B. The literal is split because "\x9b2" would otherwise be read as one longer
    // hexadecimal escape.
    ListingResult result = listImageNamed(image, options,
                                          "sweep\x1b]0;title\x07\n\xc2\x9b"
                                          "2J.vqd");
    // ADD_FAILURE does not end the test, so callers look at HasFailure() to stop at the first bad
    // image.
    if (const std::string problem = listingProblem(result.text); !problem.empty())
        ADD_FAILURE() << problem;
    if (const std::string problem = diagnosticsProblem(result.diagnostics); !problem.empty())
        ADD_FAILURE() << problem;
    // Cuts at the first line end, which is the banner's own only because the one in the name is
    // not written out raw. With no line end at all, npos + 1 wraps to 0 and nothing is erased.
    result.text.erase(0, result.text.find('\n') + 1);
    return result;
}

TEST(DamageSweep, EveryTruncationEndsWithTheRightLine)
{
    for (const auto& example : exampleImages()) {
        const std::vector<RecordSpan> records = recordsOf(example.bytes);
        for (unsigned bits = 0; bits < 8; ++bits) {
            const RunOptions options = optionsOf(bits);
            for (const RecordSpan& record : records) {
                // The listing of the whole records in front of this one; a cut inside the record
                // must leave that part as it is.
                const std::string before = listImage(prefix(example.bytes, record.start), options).text;
                const std::uint32_t end = record.bodyEnd + record.blockSize;
                // `end` is left out, since a cut there removes nothing from this record and
                // belongs to the next one's turn.
                for (std::uint32_t length = record.start; length < end; ++length) {
                    SCOPED_TRACE(example.name + " options " + std::to_string(bits) + " cut at " +
                                 std::to_string(length));
                    const ListingResult result = listChecked(prefix(example.bytes, length), options);
                    ASSERT_FALSE(HasFailure());
                    if (length < record.start + 12) {
                        ASSERT_EQ(result.text, before);  // silently, inside the header
                    } else if (length < record.bodyEnd) {
                        // The header is whole but the body is not: a DATA record at 176 of length
                        // 28 cut at 190 is reported with its own position and length, and with 190
                        // as the end of the file.
                        ASSERT_EQ(result.text, before + "*** Record " + record.id + " at " +
                                                   std::to_string(record.start) +
                                                   " length=" + std::to_string(record.length) +
                                                   " runs past the end of the file at " + std::to_string(length) +
                                                   ", listing stopped ***\n");
                    } else {
                        // Reached only for DATA records with a block, since without one `end`
                        // equals bodyEnd. The record itself is whole, so the message is about the
                        // block.
                        const std::string stop = "*** DATA block at " + std::to_string(record.bodyEnd) +
                                                 " BlockSize=" + std::to_string(record.blockSize) +
                                                 " runs past the end of the file at " + std::to_string(length) +
                                                 ", listing stopped ***\n";
                        ASSERT_EQ(result.text.compare(0, before.size(), before), 0);
                        const std::string rest = result.text.substr(before.size());
                        // When DATA records are listed, the summary line comes before the stop
                        // line. It is taken from the output because its checksum is not known
                        // here; its start is checked, and then nothing but the stop line may
                        // follow it.
                        const std::string summary = options.dumpData ? rest.substr(0, rest.find('\n') + 1) : "";
                        ASSERT_EQ(summary.rfind(options.dumpData ? "Record DATA length=28 " : "", 0), 0u);
                        ASSERT_EQ(rest, summary + stop);
                    }
                }
            }
        }
    }
}

TEST(DamageSweep, EverySingleByteChangeOfTheSmallestExample)
{
    std::vector<ExampleImage> examples = exampleImages();
    // Each byte costs 255 listings, so the smallest image keeps the sweep short. min_element gives
    // an iterator into `examples`, which must not be empty and must outlive it.
    const auto smallest = std::min_element(
        examples.begin(), examples.end(), [](const auto& a, const auto& b) { return a.bytes.size() < b.bytes.size(); });
    Bytes image = smallest->bytes;
    const RunOptions options = optionsFrom("di");
    for (std::size_t position = 0; position < image.size(); ++position) {
        const std::uint8_t original = image[position];
        for (unsigned value = 0; value < 256; ++value) {
            if (value == original)
                continue;
            image[position] = static_cast<std::uint8_t>(value);
            // The result is dropped: a changed byte can lead to many different listings, so the
            // test is in the checks that listChecked makes on any of them.
            listChecked(image, options);
            ASSERT_FALSE(HasFailure()) << "byte " << position << " set to " << value;
        }
        // Put back before moving on, so that each image differs from the example in one byte.
        image[position] = original;
    }
}

// Gives each test a folder and a path for its image, but writes no file: the tests do that.
class ImageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-sweep");
        path = utf8Path(directory / "image.vqd");
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
    std::string path;
};

TEST_F(ImageFile, HugeClaimedLengthsCostNoMemory)
{
    const Bytes zolt = record("ZOLT", {});
    const std::string zoltLine = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";
    // The first two sit near the top of 32 bits, where adding a position wraps: 40 + 0xFFFFFFF0
    // becomes 24, which lies inside the file. The third is the largest signed 32-bit number.
    for (const std::uint32_t claimed : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        const std::string size = std::to_string(claimed);
        struct Case {
            Bytes image;
            std::string options;
            std::string lastLine;
        };
        // The files have 100 bytes: 12 + 12 + 76 with INFO, 12 + 28 + 60 with DATA. The "-i" row
        // shows that a block's size is checked even when DATA records are not listed.
        const Case cases[] = {
            {join({zolt, record("INFO", Bytes(76, 0), {.length = claimed})}), "-d",
             "*** Record INFO at 12 length=" + size + " runs past the end of the file at 100, listing stopped ***\n"},
            {join({zolt, dataRecord(Bytes(60, 0), 1, {.BlockSize = claimed})}), "-d",
             "*** DATA block at 40 BlockSize=" + size + " runs past the end of the file at 100, listing stopped ***\n"},
            {join({zolt, dataRecord(Bytes(60, 0), 1, {.BlockSize = claimed})}), "-i",
             "*** DATA block at 40 BlockSize=" + size + " runs past the end of the file at 100, listing stopped ***\n"},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.options + " claiming " + size);
            ASSERT_EQ(test.image.size(), 100u);
            writeFile(path, test.image);
            // A process of its own, so the peak memory is that of this one run and not of the test
            // program.
            const CommandResult result = runExecutable({test.options, path});
            // A damaged image is still listed as far as it goes, which counts as success.
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.standardError, "");
            const std::string& text = result.standardOutput;
            const std::string lastLine = systemLineEnds(test.lastLine);
            // Without this the subtraction below would wrap for an output shorter than the
            // expected line.
            ASSERT_GE(text.size(), lastLine.size());
            EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
            // 64 MiB, against claims of 2 to 4 GiB: a buffer sized and filled by the claim would
            // go far past it.
            EXPECT_LT(result.peakResidentKiB, 64 * 1024) << "peak resident memory in KiB";
        }
    }
}

TEST_F(ImageFile, FileErrorsThroughTheExecutable)
{
    writeFile(path, record("ZOLT", {}));
    const std::string folder = utf8Path(directory);
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    std::vector<Case> cases = {
        {{folder}, "Could not open input file '" + folder + "'\n"},
        {{path, path}, "Could not open output file '" + path + "': it is the input file\n"},
    };
    if (const std::optional<std::string> full = fullDevicePath())
        cases.push_back({{path, *full}, "Could not write output file '" + *full + "'\n"});
    if (const std::optional<std::string> unreadable = unreadableFilePath())
        cases.push_back({{*unreadable}, "Could not read input file '" + *unreadable + "'\n"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.back());
        const CommandResult result = runExecutable(test.arguments);
        EXPECT_EQ(result.status, 2);
        // Standard error goes through the system's text mode here, so the expected line ends are
        // converted first.
        EXPECT_EQ(result.standardError, systemLineEnds(test.standardError));
    }
    // The image still has its one 12-byte record, so the refused attempt to list over it did not
    // empty it.
    EXPECT_EQ(readFile(path).size(), 12u);
    if (!fullDevicePath() || !unreadableFilePath())
        GTEST_SKIP() << "Windows has no device that is always full and no file that opens but cannot be read";
}

}  // namespace
}  // namespace disklens::testing
