/*
 * Builds small images in memory, lists them with chosen options and compares the text that follows
 * the DATA summary with the exact lines expected. trackWith puts INFO and IMGE before the DATA
 * record, since the encoder type and the descriptor count come from them. The last test calls
 * listBlockDescriptor directly, twice on one buffer, and there the order matters because the first
 * call changes bytes the second reads. Expected offsets are absolute, so a record that changes
 * size moves those after it.
 */
#include "listing_capture.h"
#include "reference_crc.h"

#include "builder/image_builder.h"
#include "decoders/trackdata/trackdata.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// What follows the DATA record's summary line (and its checksum error line).
std::string afterDataSummary(const std::string& text)
{
    const std::size_t summary = text.find("Record DATA ");
    if (summary == std::string::npos)
        return "(no DATA summary line)";
    std::size_t next = text.find('\n', summary) + 1;
    // Only a line starting with "*** CRC Er" is dropped with the summary. The "*** invalid CRC in
    // DATA record ***" line stays, and the tests expect it.
    if (text.compare(next, 10, "*** CRC Er") == 0)
        next = text.find('\n', next) + 1;
    return text.substr(next);
}

// blockCount goes into IMGE, apart from the block itself, so a test can announce more descriptors
// than dataRecordBytes holds.
Bytes trackWith(std::uint32_t encoder, std::uint32_t dataId, std::uint32_t blockCount, const Bytes& dataRecordBytes)
{
    return join({record("INFO", infoBody({.Encoder = encoder})),
                 record("IMGE", imageBody({.BlockCnt = blockCount, .DataID = dataId})), dataRecordBytes});
}

// One descriptor with one sync element, at block offset 0; the record's block starts at 204.
const std::vector<Descriptor> oneBlock = {{.BlkBits = 96,
                                           .GapBits = 64,
                                           .GapOfs = {},
                                           .CType = 4,
                                           .EType = 1,
                                           .Flg = 0xB9,
                                           .GapVal = 170,
                                           .gapStream = stream({gapElement(1, 32)}),
                                           .dataStream = stream({dataElement(1, {0x44, 0x89})})}};

TEST(DataRecord, DescriptorFormsFollowTheEncoderType)
{
    // The block is 40 bytes: a descriptor of 32, a gap stream of 3 and a data stream of 5. From
    // 204 that puts the streams at 236 and 239, and the two-byte element header leaves the sync
    // bytes at 241.
    const Bytes block = dataBlock(oneBlock);
    const std::string blockLine =
        "DATA Block BlockSize=40 BitSize=5 CRC=" + hexCrc(referenceCrc(block), Letters::upper) +
        " DataID=3 (204 - 244)\n";
    const std::string dataStream = "    -- DATA 96 bits (6 bytes) @239 \n"
                                   "    Sync (Type=1) size=2 Bytes (@239)\n"
                                   "     00241  44 89                                            D.\n";
    struct Case {
        const char* name;
        Bytes image;
        std::string expected;
    };
    // The three cases list the same block, so the differences come from the encoder type alone.
    // Type 1 shows the values 32 and 4 as BlkSize and GapSize, types 2 and 3 as GapOfs and CType,
    // and only type 2 lists the gap stream.
    const Case cases[] = {
        {"encoder type 1", trackWith(1, 3, 1, dataRecord(block, 3, {.BitSize = 5})),
         blockLine +
             "  + BDesc=0 BlkBits=96 GapBits=64 BlkSize=32  GapSize=4 EType=1 Flg=b9 GapVal=170 DataOfs=35 (204 - "
             "236)\n" +
             dataStream},
        {"encoder type 2", trackWith(2, 3, 1, dataRecord(block, 3, {.BitSize = 5})),
         blockLine +
             "  + BDesc=0 BlkBits=96 GapBits=64 GapOfs=32 CType=4 EType=1 Flg=b9 GapVal=170 DataOfs=35 (204 - 236)\n"
             "    -- GAP 64 bits (4 bytes) @236\n"
             "    Forward  Type=1 StreamLength 32 Bits (@236)\n" +
             dataStream},
        {"encoder type 3", trackWith(3, 3, 1, dataRecord(block, 3, {.BitSize = 5})),
         blockLine +
             "  + BDesc=0 BlkBits=96 GapBits=64 GapOfs=32 CType=4 EType=1 Flg=b9 GapVal=170 DataOfs=35 (204 - 236)\n" +
             dataStream},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(afterDataSummary(listImage(test.image, optionsFrom("di")).text), test.expected);
    }

    // No INFO record: encoder type 0, the GapOfs form and no gap stream.
    const Bytes noInfo = join({record("IMGE", imageBody({.BlockCnt = 1, .DataID = 3})), dataRecord(block, 3)});
    // Without INFO the block starts 96 bytes earlier, at 108, and the stream at 239 moves to 143.
    // The checksum digits are cut from blockLine after a prefix of 38 characters, so substr
    // depends on that prefix's exact width.
    EXPECT_EQ(
        afterDataSummary(listImage(noInfo, optionsFrom("di")).text),
        "DATA Block BlockSize=40 BitSize=0 CRC=" + blockLine.substr(38, 8) +
            " DataID=3 (108 - 148)\n"
            "  + BDesc=0 BlkBits=96 GapBits=64 GapOfs=32 CType=4 EType=1 Flg=b9 GapVal=170 DataOfs=35 (108 - 140)\n"
            "    -- DATA 96 bits (6 bytes) @143 \n"
            "    Sync (Type=1) size=2 Bytes (@143)\n"
            "     00145  44 89                                            D.\n");
}

TEST(DataRecord, BlockTable)
{
    const Bytes block = dataBlock(oneBlock);
    const Bytes threeBlocks = dataBlock({oneBlock[0], oneBlock[0], oneBlock[0]});
    struct Case {
        const char* name;
        Bytes image;
        std::string options;
        std::string expected;  // from the DATA summary line on
    };
    // A descriptor needs 32 whole bytes: in the 40-byte block a second one would span 236 to 268,
    // past the end at 244, and a block of 31 bytes holds none. BlockSize 0xFFFFFFF0 tests the
    // bounds sum: 204 + 4294967280 would wrap to 188 in 32 bits and seem to lie inside the
    // 244-byte file. An empty block's right checksum is 0, so only the case that stores 1 reports
    // an error.
    const Case cases[] = {
        {"-d without -i lists no descriptors", trackWith(2, 3, 1, dataRecord(block, 3, {.CRC = 0x0BADF00D})), "d",
         "*** invalid CRC in DATA record ***\n"
         "DATA Block BlockSize=40 BitSize=0 CRC=0BADF00D DataID=3 (204 - 244)\n"},
        {"an empty block", trackWith(2, 3, 5, dataRecord({}, 3, {.CRC = 0})), "di",
         "DATA Block BlockSize=0 BitSize=0 CRC=00000000 DataID=3 (204 - 204)\n"},
        {"-n hides an empty block", trackWith(2, 3, 5, dataRecord({}, 3, {.CRC = 0})), "din", ""},
        {"-n still reports its checksum", trackWith(2, 3, 5, dataRecord({}, 3, {.CRC = 1})), "din",
         "*** invalid CRC in DATA record ***\n"},
        {"a key past 255 has no descriptors", trackWith(2, 300, 1, dataRecord(block, 300, {.CRC = 0})), "di",
         "*** invalid CRC in DATA record ***\n"
         "DATA Block BlockSize=40 BitSize=0 CRC=00000000 DataID=300 (204 - 244)\n"},
        {"a count that reaches past the block", trackWith(1, 0, 4, dataRecord(dataBlock(oneBlock), 0, {.CRC = 0})),
         "di",
         "*** invalid CRC in DATA record ***\n"
         "DATA Block BlockSize=40 BitSize=0 CRC=00000000 DataID=0 (204 - 244)\n"
         "  + BDesc=0 BlkBits=96 GapBits=64 BlkSize=32  GapSize=4 EType=1 Flg=b9 GapVal=170 DataOfs=35 (204 - 236)\n"
         "    -- DATA 96 bits (6 bytes) @239 \n"
         "    Sync (Type=1) size=2 Bytes (@239)\n"
         "     00241  44 89                                            D.\n"
         "  *** BDesc=1 (236 - 268) reaches past the end of the block ***\n"},
        {"a count of 2^32 - 1 stops at the block's end",
         trackWith(1, 0, 0xFFFFFFFF, dataRecord(Bytes(31, 0), 0, {.CRC = 0})), "di",
         "*** invalid CRC in DATA record ***\n"
         "DATA Block BlockSize=31 BitSize=0 CRC=00000000 DataID=0 (204 - 235)\n"
         "  *** BDesc=0 (204 - 236) reaches past the end of the block ***\n"},
        {"a block past the end of the file", trackWith(2, 3, 1, dataRecord(block, 3, {.BlockSize = 0xFFFFFFF0})), "di",
         "*** DATA block at 204 BlockSize=4294967280 runs past the end of the file at 244, listing stopped ***\n"},
        {"a body of the wrong size", trackWith(2, 3, 1, join({record("DATA", words({39, 0, 0})), block})), "di",
         "*** invalid DATA record size 12 16***\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(afterDataSummary(listImage(test.image, optionsFrom(test.options)).text), test.expected);
    }
    // Three descriptors of 32 bytes fill 204 to 300, so the third starts at 268. Fragments are
    // enough here, as whole entries are compared above.
    const std::string threeListed =
        afterDataSummary(listImage(trackWith(2, 3, 3, dataRecord(threeBlocks, 3)), optionsFrom("di")).text);
    for (const char* line : {"  + BDesc=0 ", "  + BDesc=1 ", "  + BDesc=2 ", " (268 - 300)\n"})
        EXPECT_NE(threeListed.find(line), std::string::npos) << line;
}

TEST(BlockDescriptor, RangesAndInPlaceConversion)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the bytes shown depend on the host's byte order";
    // Descriptor 1's data stream points at descriptor 0, converted to host order
    // by then: BlkBits 0x00000321 reads 21 03 00 00, a sync element of 3 bytes.
    Bytes block =
        dataBlock({{.BlkBits = 0x321, .GapOfs = 0, .DataOfs = 64}, {.BlkBits = 16, .GapOfs = 0, .DataOfs = 0}});
    // Descriptor 0's DataOfs of 64 points just past the two 32-byte descriptors; a zero there ends
    // its stream at once, so no element is listed.
    block.push_back(0);
    ListingCapture capture;
    // Descriptor 0 must be listed first. Still in file order, its BlkBits would read 00 00 03 21,
    // and the leading zero would end descriptor 1's stream before any element.
    listBlockDescriptor(capture.run(), block, 0, 100);
    listBlockDescriptor(capture.run(), block, 1, 100);
    // Offsets count from the 100 passed in, so descriptor 1 is at 132 and its stream, at block
    // offset 0, is at 100. Bits become bytes at 16 to one, rounded down: 801 gives 50. The sync
    // element's data at 102 to 104 runs past BlkBits into the next word.
    EXPECT_EQ(capture.text(),
              "  + BDesc=0 BlkBits=801 GapBits=0 GapOfs=0 CType=0 EType=0 Flg=0 GapVal=0 DataOfs=64 (100 - 132)\n"
              "    -- DATA 801 bits (50 bytes) @164 \n"
              "  + BDesc=1 BlkBits=16 GapBits=0 GapOfs=0 CType=0 EType=0 Flg=0 GapVal=0 DataOfs=0 (132 - 164)\n"
              "    -- DATA 16 bits (1 bytes) @100 \n"
              "    Sync (Type=1) size=3 Bytes (@100)\n"
              "     00102  00 00 00                                         ...\n");
}

}  // namespace
}  // namespace disklens::testing
