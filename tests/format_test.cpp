/*
 * Checks the listing's own print against text known to be right. Where printf accepts the same
 * format and value, snprintf supplies the expected text through EXPECT_LIKE_PRINTF; 64-bit numbers
 * under a plain %u, string views and text longer than the buffer are compared with strings built
 * in the test.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace disklens {
namespace {

// The format is a template argument, so it has to be known at compile time and cannot be passed as
// an ordinary parameter.
template <FixedString format, typename... Args>
std::string formatted(Args... arguments)
{
    std::string text;
    Output out = memoryOutput(text);
    print<format>(out, arguments...);
    // The text is complete only after the flush, since print writes into the buffer of out.
    flushOutput(out);
    return text;
}

template <typename... Args>
std::string printfFormatted(const char* format, Args... arguments)
{
    // The widest field used here is 48 characters. A case longer than 255 would be cut short by
    // snprintf and fail for that reason alone.
    char text[256];
    std::snprintf(text, sizeof text, format, arguments...);
    return text;
}

// Each conversion the listing uses, beside what printf makes of the same format.
#define EXPECT_LIKE_PRINTF(format, value) EXPECT_EQ(formatted<format>(value), printfFormatted(format, value)) << format

TEST(Format, MatchesPrintf)
{
    // Values sit on both sides of a new digit, such as 99999 and 100000, and of the top bit, which
    // must not turn a number negative.
    for (const unsigned value :
         {0u, 1u, 9u, 10u, 99u, 100u, 12345u, 99999u, 100000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        EXPECT_LIKE_PRINTF("%u", value);
        EXPECT_LIKE_PRINTF("[%02u]", value);
        EXPECT_LIKE_PRINTF("%08x", value);
        EXPECT_LIKE_PRINTF("%08X", value);
        EXPECT_LIKE_PRINTF("%x", value);
        EXPECT_LIKE_PRINTF("%X", value);
        EXPECT_LIKE_PRINTF("%02X", value);
        EXPECT_LIKE_PRINTF("%0X", value);
        EXPECT_LIKE_PRINTF("%-12u|", value);
        EXPECT_LIKE_PRINTF("%12u|", value);
    }
    // The sign counts towards the width, so -7 under %05d is -0007. INT_MIN has a magnitude that
    // no int can hold.
    for (const int value : {0, 1, -1, 7, -7, 42, 99999, -99999, 100000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        EXPECT_LIKE_PRINTF("%d", value);
        EXPECT_LIKE_PRINTF("%05d", value);
        EXPECT_LIKE_PRINTF("%-5d|", value);
        EXPECT_LIKE_PRINTF("%5d|", value);
    }
    // A percent sign in an argument is plain text, and %6s pads short text but never cuts long
    // text.
    for (const char* text : {"", "a", "Copylock Amiga new", "with, punctuation = 100%"}) {
        EXPECT_LIKE_PRINTF("'%s'", text);
        EXPECT_LIKE_PRINTF("%-48s|", text);
        EXPECT_LIKE_PRINTF("%6s|", text);
    }
    EXPECT_LIKE_PRINTF("<%c>", 'Z');
}

TEST(Format, MixesLiteralsAndSeveralArguments)
{
    EXPECT_EQ(formatted<"no conversions at all\n">(), "no conversions at all\n");
    EXPECT_EQ(formatted<"Record %s length=%u crc=%08x (%u - %u)\n">("INFO", 96u, 0x79560C3Au, 12u, 108u),
              "Record INFO length=96 crc=79560c3a (12 - 108)\n");
    // A byte must print as the number 4E and not as the letter N.
    const std::uint8_t narrow = 0x4E;
    EXPECT_EQ(formatted<"value=%02X|%d|%s|%s">(narrow, -3, "end", std::string_view("view")), "value=4E|-3|end|view");
}

TEST(Format, SixtyFourBitPositions)
{
    // 0x100000000 is the first value that needs more than 32 bits, and UINT64_MAX has the full
    // twenty digits.
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{0xFFFFFFFF}, std::uint64_t{0x100000000},
                                      std::uint64_t{4294967292}, std::uint64_t{9999999999999999999u}, UINT64_MAX}) {
        const std::string digits = std::to_string(value);
        EXPECT_EQ(formatted<"(%u - %u)">(value, value),
                  std::string("(").append(digits).append(" - ").append(digits) + ")");
    }
    EXPECT_EQ(formatted<"%05u|%-8u|">(std::uint64_t{42}, std::uint64_t{7}), "00042|7       |");
}

TEST(Format, LongTextGoesThroughAFullBuffer)
{
    std::string text;
    // Each path is almost five times the buffer, so a single argument has to pass through it in
    // pieces without loss or change of order.
    Output out = memoryOutput(text, 1024);
    const std::string path(5000, 'p');
    for (int line = 0; line < 3; ++line)
        print<"%s - Working on file %s\n">(out, "Banner", path.c_str());
    flushOutput(out);
    const std::string expected = "Banner - Working on file " + path + "\n";
    EXPECT_EQ(text, expected + expected + expected);
}

}  // namespace
}  // namespace disklens
