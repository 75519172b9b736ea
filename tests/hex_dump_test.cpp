/*
 * Compares hex dumps, character for character, with lines put together by snprintf. One helper
 * names the line writer to use and the other leaves the choice to hexDump, so every writer the
 * processor can run is held to the same expected text. The fixed lines in the tests pin down the
 * layout itself, which printfDump alone could get wrong in the same way as the dump.
 */
#include "listing_capture.h"

#include "listeners/text/hex_dump.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

std::string dumpedWith(HexLineWriter writer, const std::vector<std::uint8_t>& bytes, std::uint64_t firstOffset)
{
    std::string text;
    Output out = memoryOutput(text);
    hexDumpWith(writer, out, bytes, firstOffset);
    flushOutput(out);
    return text;
}

std::string dumped(const std::vector<std::uint8_t>& bytes, std::uint64_t firstOffset)
{
    std::string text;
    Output out = memoryOutput(text);
    hexDump(out, bytes, firstOffset);
    flushOutput(out);
    return text;
}

// The dump as printf would write it, line by line.
std::string printfDump(const std::vector<std::uint8_t>& bytes, std::uint64_t firstOffset)
{
    std::string text;
    char piece[128];
    std::string hex;
    std::string shown;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        std::snprintf(piece, sizeof piece, "%02x ", bytes[index]);
        hex += piece;
        // 127 counts as printable and is shown as it is, while 128 and above become dots.
        shown += (bytes[index] >= 32 && bytes[index] <= 127) ? static_cast<char>(bytes[index]) : '.';
        const bool lineFull = index % 16 == 15;
        if (lineFull || index + 1 == bytes.size()) {
            // Rounds down to the line's first byte: index 20 gives 20 / 16 * 16 = 16.
            const std::uint64_t lineStart = firstOffset + index / 16 * 16;
            std::snprintf(piece, sizeof piece, "     %05" PRIu64, lineStart);
            text += piece;
            // A full line has 16 * 3 = 48 characters of hex. A shorter one is padded to 48 so that
            // its text column lines up: 4 bytes give 12 characters and 36 spaces.
            std::snprintf(piece, sizeof piece, lineFull ? "  %s %s\n" : "  %-48s %s\n", hex.c_str(), shown.c_str());
            text += piece;
            hex.clear();
            shown.clear();
        }
    }
    return text;
}

TEST(HexDump, LineShapes)
{
    // No bytes give no line at all, not a line with an offset and nothing after it.
    EXPECT_EQ(dumped({}, 5), "");
    EXPECT_EQ(dumped({0x1F, 0x20, 0x7F, 0x80}, 0),
              "     00000  1f 20 7f 80                                      . \x7f.\n");
    EXPECT_EQ(dumped({'D', 'O', 'S', 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, 99999),
              "     99999  44 4f 53 00 61 62 63 64 65 66 67 68 69 6a 6b 6c  DOS.abcdefghijkl\n");
    // The second line starts at 99990 + 16 = 100006, whose sixth digit widens the offset column
    // and moves the rest of the line right.
    std::vector<std::uint8_t> seventeen(17, 0xFF);
    seventeen[16] = 'Z';
    EXPECT_EQ(dumped(seventeen, 99990),
              "     99990  ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff  ................\n"
              "     100006  5a                                               Z\n");
}

TEST(HexDump, EveryWriterMatchesPrintfForEveryLengthAndOffset)
{
    std::vector<HexLineWriter> writers{HexLineWriter::portable};
    // The ssse3 writer joins only where the processor has those instructions, as running it
    // elsewhere would stop the test.
    if (hasSsse3())
        writers.push_back(HexLineWriter::ssse3);
    std::vector<std::uint8_t> all(256);
    for (std::size_t value = 0; value < all.size(); ++value)
        all[value] = static_cast<std::uint8_t>(value);
    for (const HexLineWriter writer : writers) {
        SCOPED_TRACE(writer == HexLineWriter::ssse3 ? "ssse3" : "portable");
        std::vector<std::uint8_t> bytes;
        // Lengths up to 70 cover four full lines and a part of a fifth. The last line then starts
        // 64 bytes after the offset, so even UINT64_MAX - 100 does not wrap. The bytes grow by one
        // after each round.
        for (std::size_t length = 0; length <= 70; ++length) {
            // Offsets where the column gains a digit, passes 2^31 and 2^32, and
            // where the sixteen packed digits run out.
            for (const std::uint64_t offset :
                 {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{99984}, std::uint64_t{999990},
                  std::uint64_t{99999990}, std::uint64_t{999999990}, std::uint64_t{1999999990},
                  std::uint64_t{0x7FFFFFF8}, std::uint64_t{0xFFFFFFF8}, std::uint64_t{99999999999999990},
                  std::uint64_t{9999999999999900}, UINT64_MAX - 100})
                ASSERT_EQ(dumpedWith(writer, bytes, offset), printfDump(bytes, offset))
                    << length << " bytes at " << offset;
            bytes.push_back(static_cast<std::uint8_t>(length * 73 + 5));
        }
        // All 256 byte values in one dump, so that each is seen in both the hex and the text
        // column.
        EXPECT_EQ(dumpedWith(writer, all, 1234), printfDump(all, 1234));
    }
}

TEST(HexDump, OffsetsPast2GiBAreFullPositivePositions)
{
    // A signed 32-bit offset would turn 0x80000000 negative, and one cut to 32 bits would show
    // 0x100000005 as 5. The 46 spaces fill the hex column: 48 less the two digits.
    EXPECT_EQ(dumped({1}, 0x80000000u), "     2147483648  01" + std::string(46, ' ') + " .\n");
    EXPECT_EQ(dumped({1}, 0x100000005ull), "     4294967301  01" + std::string(46, ' ') + " .\n");
}

}  // namespace
}  // namespace disklens::testing
