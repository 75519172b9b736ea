/*
 * Checks, character by character, what dumpDataStream and dumpGapStream write for small hand-built
 * blocks. A test pairs raw bytes with a descriptor that says where the stream begins, and
 * checkStreamCases runs the dump and compares both its listing and its diagnostics. In these
 * streams a header byte holds the number of size bytes in its top three bits and the type in its
 * low four; the size follows, high byte first, and a zero header ends the list. One test per
 * stream covers well-formed and unsupported elements, the other covers streams that are cut short
 * or start outside the block.
 */
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "decoders/trackdata/trackdata.h"

#include <gtest/gtest.h>

#include <string>

namespace disklens::testing {
namespace {

using vqdbuild::Bytes;

// Where the block is said to lie in the file. Listed positions are this plus an offset in the
// block, so payload byte 2 is listed as 01002. A base other than zero shows up a dump that prints
// the bare offset; changing it means rewriting the expected texts.
constexpr std::uint64_t blockStart = 1000;

// The cases fill this by position, so the order of the fields matters: the last two are both
// strings, and swapping them would still compile.
struct StreamCase {
    const char* name;
    Bytes block;
    // Its offsets count from the start of the block, not of the file: DataOfs 2 is listed as
    // @1002.
    BlockDescriptor descriptor;
    // Compared exactly, including the padding between the hex and character columns and the blank
    // that ends some lines.
    std::string expected;
    // Captured apart from the listing, so a message that moves from one to the other fails the
    // case.
    std::string diagnostics;
};

// Both dumps share this signature, which lets one loop serve the data and the gap tests.
void checkStreamCases(void (*dump)(Run&, StreamBytes, const BlockDescriptor&, std::uint64_t),
                      std::initializer_list<StreamCase> cases)
{
    for (const StreamCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh capture for each case, so that text left by one case cannot appear in the next.
        ListingCapture capture;
        dump(capture.run(), test.block, test.descriptor, blockStart);
        // EXPECT rather than ASSERT: after a mismatch the diagnostics are still compared and the
        // remaining cases still run.
        EXPECT_EQ(capture.text(), test.expected);
        EXPECT_EQ(capture.diagnostics(), test.diagnostics);
    }
}

// Describes a block with a data stream and no gap. The default of 64 bits is listed as "4 bytes",
// because the heading divides by 16 and drops the remainder: 1000 bits give 62. A flg of 4 changes
// the unit word after an element's size from Bytes to Bits.
BlockDescriptor dataAt(std::uint32_t dataOfs, std::uint32_t blkBits = 64, std::uint32_t flg = 0)
{
    return {.BlkBits = blkBits,
            .GapBits = 0,
            .GapOfs = 0,
            .CType = 0,
            .EType = 0,
            .Flg = flg,
            .GapVal = 0,
            .DataOfs = dataOfs};
}

// Consecutive values make a skipped or repeated byte visible in the dump. counting(16, 0x41) gives
// the letters A to P; the cast wraps past 255 back to 0.
Bytes counting(std::size_t count, std::uint8_t first = 0)
{
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<std::uint8_t>(first + index);
    return bytes;
}

// Joins headers, payloads and end bytes into one block. The left operand is taken by value, so the
// insert works on a copy and cannot disturb the right one, even when both are the same object.
Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Expected among the diagnostics, not in the listing, once an element of type 5 is met, even if
// its payload is cut short.
const std::string fuzzyAlarm = "************* FUZZY BITS **************************\n";

TEST(DataStream, Elements)
{
    // Expected dump of the 256 zero bytes in the "two size bytes" case, 16 to a line.
    std::string sixteenLines;
    for (int line = 0; line < 16; ++line) {
        char text[100];
        // The payload starts at 1003, after one header byte and two size bytes; the last of the
        // sixteen lines starts at 1003 + 16 * 15 = 1243.
        std::snprintf(text, sizeof text, "     %05d  ", 1003 + 16 * line);
        sixteenLines += text;
        for (int index = 0; index < 16; ++index)
            sixteenLines += "00 ";
        // The blank that opens this text and the one after the last "00" make the two-blank gap
        // before the character column.
        sixteenLines += " ................\n";
    }
    // Header 0x42 reads as two size bytes and type 2, so 01 00 is a size of 256. In 0x35 bit 4 is
    // set, yet the type is still 5. 0x20 is an element of type 0, not an end, because only its
    // type bits are zero. 0x12 asks for no size bytes, which is unsupported: up to 16 raw bytes
    // from that header are shown and the listing stops.
    checkStreamCases(
        dumpDataStream,
        {
            {"an empty stream", {0}, dataAt(0, 1000), "    -- DATA 1000 bits (62 bytes) @1000 \n", ""},
            {"a sync element in bytes", Bytes{0x21, 0x04, 0x44, 0x89, 0x44, 0x89, 0x00}, dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Sync (Type=1) size=4 Bytes (@1000)\n"
             "     01002  44 89 44 89                                      D.D.\n",
             ""},
            {"sizes in bits", Bytes{9, 9, 0x21, 0x04, 0x44, 0x89, 0x44, 0x89, 0x00}, dataAt(2, 64, 4),
             "    -- DATA 64 bits (4 bytes) @1002 \n"
             "    Sync (Type=1) size=4 Bits (@1002)\n"
             "     01004  44 89 44 89                                      D.D.\n",
             ""},
            {"two size bytes", Bytes{0x42, 0x01, 0x00} + Bytes(256, 0) + Bytes{0}, dataAt(0, 4096),
             "    -- DATA 4096 bits (256 bytes) @1000 \n"
             "    Data (Type=2) size=256 Bytes (@1000)\n" +
                 sixteenLines,
             ""},
            {"sixteen and seventeen bytes",
             Bytes{0x23, 16} + counting(16, 0x41) + Bytes{0x24, 17} + counting(17, 0x61) + Bytes{0}, dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Gap (Type=3) size=16 Bytes (@1000)\n"
             "     01002  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n"
             "    Raw (Type=4) size=17 Bytes (@1018)\n"
             "     01020  61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70  abcdefghijklmnop\n"
             "     01036  71                                               q\n",
             ""},
            {"a fuzzy element with bit 4 set", Bytes{0x35, 0x02, 0xAB, 0xCD, 0x00}, dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Fuzzy (Type=5) size=2 Bytes (@1000)\n"
             "     01002  ab cd                                            ..\n",
             fuzzyAlarm},
            {"a size of zero and labels past the table", Bytes{0x21, 0x00, 0x20, 0x01, 0x7E, 0x2F, 0x00, 0x00},
             dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Sync (Type=1) size=0 Bytes (@1000)\n"
             "    Invalid (Type=0) size=1 Bytes (@1002)\n"
             "     01004  7e                                               ~\n"
             "    Unknown (Type=15) size=0 Bytes (@1005)\n",
             ""},
            {"type 6 has no label", Bytes{0x26, 0x00, 0x00}, dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Unknown (Type=6) size=0 Bytes (@1000)\n",
             ""},
            {"an unsupported size width", Bytes{0x21, 0x00, 0x12} + counting(20, 1), dataAt(0),
             "    -- DATA 64 bits (4 bytes) @1000 \n"
             "    Sync (Type=1) size=0 Bytes (@1000)\n"
             "   *** Invalid DATA : 12 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n",
             "Type 12 Not supported in DATA\n"},
        });
}

TEST(DataStream, NothingOutsideTheBlockIsRead)
{
    // The position in the message is where the unreadable element starts, not where the bytes run
    // out: the 20-byte payload with only 3 bytes present reports @1000, after listing those 3.
    // Without an end byte it is the place of the next header, @1003. For offset 0xFFFFFFFF the
    // position must be summed in 64 bits, 1000 + 4294967295 = 4294968295; 32 bits would give 999.
    checkStreamCases(dumpDataStream,
                     {
                         {"an offset past the block", Bytes(8, 0), dataAt(9),
                          "    -- DATA 64 bits (4 bytes) @1009 \n"
                          "    *** DATA stream runs past the end of the block @1009 ***\n",
                          ""},
                         {"an offset at the end of the block", Bytes(8, 0), dataAt(8),
                          "    -- DATA 64 bits (4 bytes) @1008 \n"
                          "    *** DATA stream runs past the end of the block @1008 ***\n",
                          ""},
                         {"an offset near 2^32 does not wrap into the block", Bytes(8, 0), dataAt(0xFFFFFFFF),
                          "    -- DATA 64 bits (4 bytes) @4294968295 \n"
                          "    *** DATA stream runs past the end of the block @4294968295 ***\n",
                          ""},
                         {"no zero byte ends the stream", Bytes{0x21, 0x01, 0x55}, dataAt(0),
                          "    -- DATA 64 bits (4 bytes) @1000 \n"
                          "    Sync (Type=1) size=1 Bytes (@1000)\n"
                          "     01002  55                                               U\n"
                          "    *** DATA stream runs past the end of the block @1003 ***\n",
                          ""},
                         {"a missing size byte", Bytes{0x21, 0x00, 0x21}, dataAt(0),
                          "    -- DATA 64 bits (4 bytes) @1000 \n"
                          "    Sync (Type=1) size=0 Bytes (@1000)\n"
                          "    *** DATA stream runs past the end of the block @1002 ***\n",
                          ""},
                         {"a missing second size byte", Bytes{0, 0x42, 0x01}, dataAt(1),
                          "    -- DATA 64 bits (4 bytes) @1001 \n"
                          "    *** DATA stream runs past the end of the block @1001 ***\n",
                          ""},
                         {"a payload past the block", Bytes{0x22, 0x14, 1, 2, 3}, dataAt(0),
                          "    -- DATA 64 bits (4 bytes) @1000 \n"
                          "    Data (Type=2) size=20 Bytes (@1000)\n"
                          "     01002  01 02 03                                         ...\n"
                          "    *** DATA stream runs past the end of the block @1000 ***\n",
                          ""},
                         {"a fuzzy payload past the block", Bytes{0, 0x45, 0x00, 0x20} + counting(18), dataAt(1),
                          "    -- DATA 64 bits (4 bytes) @1001 \n"
                          "    Fuzzy (Type=5) size=32 Bytes (@1001)\n"
                          "     01004  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................\n"
                          "     01020  10 11                                            ..\n"
                          "    *** DATA stream runs past the end of the block @1001 ***\n",
                          fuzzyAlarm},
                         {"the raw display stops at the block's end", Bytes{0xE3, 0xAA, 0xBB}, dataAt(0),
                          "    -- DATA 64 bits (4 bytes) @1000 \n"
                          "   *** Invalid DATA : E3 AA BB \n",
                          "Type E3 Not supported in DATA\n"},
                     });
}

// In flg, 1 asks for the forward list, 2 for the backward one and 3 for both. Here flg comes
// before the bit count, the reverse of dataAt, and since the parameters share one type the
// compiler accepts them swapped.
BlockDescriptor gapAt(std::uint32_t gapOfs, std::uint32_t flg, std::uint32_t gapBits)
{
    return {.BlkBits = 0,
            .GapBits = gapBits,
            .GapOfs = gapOfs,
            .CType = 0,
            .EType = 0,
            .Flg = flg,
            .GapVal = 0,
            .DataOfs = 0};
}

TEST(GapStream, Lists)
{
    // Listed lengths are doubled before they are compared with GapBits: 64 covers 128, but of 200
    // it leaves "128 bits out of 200". Type 2 elements carry one value byte and are not counted,
    // while unknown types are: (256 + 16 + 1) * 2 = 546. With both lists, the backward one starts
    // just after the forward one's zero byte. An unsupported header ends the dump, so neither a
    // later list nor the looping line follows.
    checkStreamCases(
        dumpGapStream,
        {
            {"a forward list that fills the gap", Bytes{0x21, 0x40, 0x00}, gapAt(0, 1, 128),
             "    -- GAP 128 bits (8 bytes) @1000\n"
             "    Forward  Type=1 StreamLength 64 Bits (@1000)\n",
             ""},
            {"a gap that needs looping", Bytes{0x21, 0x40, 0x00}, gapAt(0, 1, 200),
             "    -- GAP 200 bits (12 bytes) @1000\n"
             "    Forward  Type=1 StreamLength 64 Bits (@1000)\n"
             "    *** 128 bits out of 200 = Looping required\n",
             ""},
            {"value elements do not count", Bytes{0, 0x22, 0x08, 0x4E, 0x00, 0x21, 0x10, 0x00}, gapAt(1, 3, 32),
             "    -- GAP 32 bits (2 bytes) @1001\n"
             "    Forward  Type=2 Data 8 Bits value=4E (@1001)\n"
             "    Backward Type=1 StreamLength length=16 Bits (@1005)\n",
             ""},
            {"a backward list alone starts at GapOfs", Bytes{0x21, 0x10, 0x22, 0x04, 0x7A, 0x00}, gapAt(0, 2, 32),
             "    -- GAP 32 bits (2 bytes) @1000\n"
             "    Backward Type=1 StreamLength length=16 Bits (@1000)\n"
             "    Backward Type=2 Data length=4 Bits value=7A (@1002)\n",
             ""},
            {"no lists and no gap", Bytes{0x21}, gapAt(0, 0, 0), "    -- GAP 0 bits (0 bytes) @1000\n", ""},
            {"no lists for a gap of 40", Bytes{0x21}, gapAt(0, 0, 40),
             "    -- GAP 40 bits (2 bytes) @1000\n"
             "    *** 0 bits out of 40 = Looping required\n",
             ""},
            {"two size bytes and labels past the table", Bytes{0x41, 0x01, 0x00, 0x23, 0x10, 0x2F, 0x01, 0x00},
             gapAt(0, 1, 546),
             "    -- GAP 546 bits (34 bytes) @1000\n"
             "    Forward  Type=1 StreamLength 256 Bits (@1000)\n"
             "    Forward  Type=3 Unknown 16 Bits (@1003)\n"
             "    Forward  Type=15 Unknown 1 Bits (@1005)\n",
             ""},
            {"an unsupported forward header", Bytes{0x61} + counting(15, 1) + Bytes{0x21, 0x10, 0x00}, gapAt(0, 3, 9),
             "    -- GAP 9 bits (0 bytes) @1000\n"
             "   *** Invalid FW Gap @1000: 61 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n",
             "Type 61 Not supported in forward gap"},
            {"an unsupported backward header", Bytes{0x21, 0x10, 0x00, 0x12} + counting(15, 0xF0), gapAt(0, 3, 77),
             "    -- GAP 77 bits (4 bytes) @1000\n"
             "    Forward  Type=1 StreamLength 16 Bits (@1000)\n"
             "   *** Invalid BK Gap @1003: 12 F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE \n",
             "Type 12 Not supported in backward gap\n"},
        });
}

TEST(GapStream, NothingOutsideTheBlockIsRead)
{
    // Running out of bytes also ends the dump at once: a forward list without its zero byte leaves
    // the backward list unread, and no looping line appears although 16 of 99 bits are covered in
    // the first case. The position is again that of the unfinished element, @1002 for the header
    // whose value byte is absent.
    checkStreamCases(dumpGapStream,
                     {
                         {"a missing value byte", Bytes{0x21, 0x08, 0x22, 0x08}, gapAt(0, 1, 99),
                          "    -- GAP 99 bits (6 bytes) @1000\n"
                          "    Forward  Type=1 StreamLength 8 Bits (@1000)\n"
                          "    *** GAP stream runs past the end of the block @1002 ***\n",
                          ""},
                         {"a forward list without its zero byte", Bytes{0x21, 0x10}, gapAt(0, 3, 5),
                          "    -- GAP 5 bits (0 bytes) @1000\n"
                          "    Forward  Type=1 StreamLength 16 Bits (@1000)\n"
                          "    *** GAP stream runs past the end of the block @1002 ***\n",
                          ""},
                         {"a backward list cut short", Bytes{0x00, 0x41, 0x01}, gapAt(0, 3, 5),
                          "    -- GAP 5 bits (0 bytes) @1000\n"
                          "    *** GAP stream runs past the end of the block @1001 ***\n",
                          ""},
                         {"an offset near 2^32", Bytes{0x21, 0x10, 0x00}, gapAt(0xFFFFFFF0, 1, 32),
                          "    -- GAP 32 bits (2 bytes) @4294968280\n"
                          "    *** GAP stream runs past the end of the block @4294968280 ***\n",
                          ""},
                         {"the raw display stops at the block's end", Bytes{0x00, 0x00, 0x81, 0x01}, gapAt(2, 2, 0),
                          "    -- GAP 0 bits (0 bytes) @1002\n"
                          "   *** Invalid BK Gap @1002: 81 01 \n",
                          "Type 81 Not supported in backward gap\n"},
                     });
}

}  // namespace
}  // namespace disklens::testing
