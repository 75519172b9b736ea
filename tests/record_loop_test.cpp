/*
 * Checks how a listing walks from record to record: where it goes on, where it ends in silence and
 * where it stops with a message. Images are built in memory, typically from a 12-byte ZOLT record,
 * the record under test and a CTEI marker behind it, and listImage turns them into text that is
 * compared whole. The marker's position, printed in its line, shows how far the walk stepped over
 * what came before. A last test checks the byte swap by itself.
 */
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

const std::string zoltLine = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";
// A record with no body is just its 12-byte header, so whatever is joined after it starts at 12.
const Bytes zolt = record("ZOLT", {});

// A CTEI record placed at `start`, and the two lines that list it.
struct Marker {
    Bytes bytes = record("CTEI", extensionInfoBody({0x1234ABCD, 5}));
    std::string lines(unsigned start) const
    {
        // The length is 12 header bytes and 64 of body; the checksum can be fixed text because
        // only the position varies, not the bytes.
        return "Record CTEI length=76 crc=9b82f252 (" + std::to_string(start) + " - " + std::to_string(start + 76) +
               ")\n   VQD_File_CRC= 1234abcd Analyzer_rev=5\n";
    }
};

TEST(RecordLoop, FramingTable)
{
    const Marker marker;
    struct Case {
        const char* name;
        Bytes image;
        std::string options;
        std::string expected;
    };
    // The marker's start is the sum of what precedes it: after ZOLT, an ABCD record with 8 body
    // bytes gives 12 + 20 = 32, and an unlisted IMGE gives 12 + 80 = 92. Where the listing should
    // end early, the marker would show up if it did not.
    const Case cases[] = {
        {"a lone ZOLT record", zolt, "", zoltLine},
        {"an empty file", {}, "", ""},
        {"twelve zero bytes end the listing", join({zolt, Bytes(12, 0), marker.bytes}), "", zoltLine},
        {"a first id byte of zero ends it", join({zolt, record(std::string_view("\0BCD", 4), {}), marker.bytes}), "",
         zoltLine},
        {"a file ending inside a header", join({zolt, Bytes{'C', 'T', 'E', 'I', 0}}), "", zoltLine},
        {"an unknown kind passes in silence", join({zolt, record("ABCD", Bytes(8, 1)), marker.bytes}), "",
         zoltLine + marker.lines(32)},
        {"kinds compare case-sensitively", join({zolt, record("ctei", extensionInfoBody({})), marker.bytes}), "",
         zoltLine + marker.lines(88)},
        {"IMGE without -i", join({zolt, record("IMGE", imageBody({})), marker.bytes}), "d",
         zoltLine + marker.lines(92)},
        {"a ZOLT body is read and checksummed", join({record("ZOLT", Bytes{1, 2, 3, 4, 5}), marker.bytes}), "",
         "Record ZOLT length=17 crc=e9ac518d (0 - 17)\n" + marker.lines(17)},
        {"a wrong stored checksum of a listed record", join({record("ZOLT", {}, {.crc = 0x01020304}), marker.bytes}),
         "", zoltLine + "*** CRC Error on record of data 01020304 != 86E1837E ***\n" + marker.lines(12)},
        {"a wrong checksum on a record that is not listed",
         join({record("IMGE", imageBody({}), {.crc = 0}), record("ABCD", {}, {.crc = 0}), marker.bytes}), "",
         marker.lines(92)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ListingResult result = listImage(test.image, optionsFrom(test.options));
        EXPECT_EQ(result.text, test.expected);
        EXPECT_EQ(result.diagnostics, "");
    }
}

TEST(RecordLoop, DamagedLengthsStopTheListing)
{
    Bytes tiny = zolt;
    tiny.resize(100, 0x55);
    tiny[12] = 'I';  // a record at 12 whose length claims far more than the 100 bytes there are
    struct Case {
        const char* name;
        Bytes image;
        std::string options;
        std::string expected;
    };
    // The body is 88 bytes whatever the length claims, so the file is 12 + 100 = 112 bytes long
    // and 100 is the largest length that fits.
    const auto withLength = [](std::string_view id, std::uint32_t length) {
        Bytes bytes = join({zolt, record(id, Bytes(88, 0x55), {.length = length})});
        return bytes;
    };
    // A length below 12 cannot cover the header, and 0 would leave the walk on the same record for
    // ever. Of the large ones, 101 ends at 113, one byte too far, and 0x7FFFFFFF plus 12 no longer
    // fits a signed 32-bit number. Unlisted kinds are held to the same limits, since their length
    // still leads to the next record.
    const Case cases[] = {
        {"length 0", withLength("INFO", 0), "",
         zoltLine + "*** Record INFO at 12 has invalid length 0, listing stopped ***\n"},
        {"length 11 of an unlisted kind", withLength("IMGE", 11), "",
         zoltLine + "*** Record IMGE at 12 has invalid length 11, listing stopped ***\n"},
        {"unprintable id bytes show as dots", withLength(std::string_view("A\x01\xff\x7f", 4), 4), "",
         zoltLine + "*** Record A... at 12 has invalid length 4, listing stopped ***\n"},
        {"the id ends at a zero byte", withLength(std::string_view("AB\0D", 4), 4), "",
         zoltLine + "*** Record AB at 12 has invalid length 4, listing stopped ***\n"},
        {"a body past the end of the file", withLength("INFO", 0xFFFFFFF0), "",
         zoltLine +
             "*** Record INFO at 12 length=4294967280 runs past the end of the file at 112, listing stopped ***\n"},
        {"a body one byte past the end", withLength("CTEI", 101), "din",
         zoltLine + "*** Record CTEI at 12 length=101 runs past the end of the file at 112, listing stopped ***\n"},
        {"an unlisted kind past the end", withLength("DATA", 0x7FFFFFFF), "",
         zoltLine +
             "*** Record DATA at 12 length=2147483647 runs past the end of the file at 112, listing stopped ***\n"},
        {"a body that ends exactly at the end of the file", withLength("ABCD", 100), "", zoltLine},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(listImage(test.image, optionsFrom(test.options)).text, test.expected);
    }
}

TEST(RecordLoop, StepsOverTheBlockOfADataRecordThatIsNotListed)
{
    const Marker marker;
    const Bytes block(40, 0x00);  // a block starting with zero bytes would end the listing if read as a header
    // With 12 header bytes, 16 of body and 40 of block, the marker starts at 12 + 68 = 80.
    const Bytes data = dataRecord(block, 7);
    EXPECT_EQ(listImage(join({zolt, data, marker.bytes}), optionsFrom("i")).text, zoltLine + marker.lines(80));

    // A body of another size says nothing about a block: the next record follows the body.
    const Bytes shortData = record("DATA", words({0, 0, 0}));
    EXPECT_EQ(listImage(join({zolt, shortData, marker.bytes})).text, zoltLine + marker.lines(36));
    const Bytes oddData = join({record("DATA", words({8, 0, 0, 0, 0})), marker.bytes});
    EXPECT_EQ(listImage(join({zolt, oddData})).text, zoltLine + marker.lines(44));

    // The block starts at 40, and 40 + 0xFFFFFFF0 wraps to 24 in 32 bits, which would pass for a
    // position inside the 156-byte file.
    const Bytes pastEnd = join({zolt, dataRecord(block, 7, {.BlockSize = 0xFFFFFFF0}), marker.bytes});
    EXPECT_EQ(listImage(pastEnd).text,
              zoltLine + "*** DATA block at 40 BlockSize=4294967280 runs past the end of the file at 156, listing "
                         "stopped ***\n");
}

TEST(ByteOrder, SwapsWholeWordsAndLeavesTheTail)
{
    // Eleven bytes make two whole words and a tail of three.
    std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    swapWords(bytes, sizeof bytes);
    std::uint32_t first;
    std::memcpy(&first, bytes, 4);
    EXPECT_EQ(first, 0x01020304u);
    EXPECT_EQ(bytes[8], 9);
    EXPECT_EQ(bytes[9], 10);
    EXPECT_EQ(bytes[10], 11);
}

}  // namespace
}  // namespace disklens::testing
