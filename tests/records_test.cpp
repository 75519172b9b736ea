/*
 * Checks the text that the description record decoders print and the run state they leave behind.
 * Bodies built from sample structs are put into host order and handed straight to a decoder, and
 * the captured text must equal the expected string to the last space. The tests about whole
 * records instead build an image in memory and send it through the record loop, which adds the
 * summary lines, the size checks and the state carried from record to record. Table rows get a
 * fresh capture each, while tests about that state keep one capture across several records.
 */
#include "listing_capture.h"
#include "reference_crc.h"

#include "builder/image_builder.h"
#include "decoders/records/records.h"
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// The body as the record loop hands it over: whole words in host order.
Bytes hostOrder(Bytes body)
{
    // The swap is done in place on the by-value parameter, so the caller's body keeps its byte
    // order and can be used again.
    swapWords(body.data(), body.size());
    return body;
}

// One row of a decoder table. The body is held as the builder makes it and is swapped only just
// before decoding; options holds the option letters for the run, and expected is the whole output,
// not a part of it.
struct DecoderCase {
    const char* name;
    void (*decode)(Run&, HostOrderBody);
    Bytes body;
    std::string options;
    std::string expected;
};

// Runs each row with a capture of its own, so block counts or an encoder type left by one row
// can't change the next.
void checkDecoderCases(std::initializer_list<DecoderCase> cases)
{
    for (const DecoderCase& test : cases) {
        SCOPED_TRACE(test.name);
        ListingCapture capture(optionsFrom(test.options));
        const Bytes body = hostOrder(test.body);
        test.decode(capture.run(), body);
        EXPECT_EQ(capture.text(), test.expected);
    }
}

// The values show how fields are formatted. Date 20240207 prints as 2024/2/7 and Time 90501042
// splits into 9, 05, 01 and 042, printed as 9:5:1:42 with no zero padding. UserId 4000000000 is
// above 2147483647, so printing it as a signed 32-bit number would fail the test.
const Info sampleInfo{.Type = 1,
                      .Encoder = 2,
                      .EncoderRev = 4,
                      .RelID = 1999,
                      .RelRev = 3,
                      .Origin = 0x00C0FFEE,
                      .MinCyl = 0,
                      .MaxCyl = 83,
                      .MinHead = 0,
                      .MaxHead = 1,
                      .Date = 20240207,
                      .Time = 90501042,
                      .Platform = {2, 1, 0, 0},
                      .DiskNum = 12,
                      .UserId = 4000000000u};

// Changes a copy, so sampleInfo stays the same for the other cases. The parameter is a plain
// function pointer, which only lambdas without captures convert to.
Info withInfo(void (*change)(Info&))
{
    Info info = sampleInfo;
    change(info);
    return info;
}

// Spacing is part of what is checked: there is no space before DiskNum, and C64 runs into the next
// platform name. An encoder other than 1 or 2 replaces the whole description with one message that
// has no line end.
TEST(InfoRecord, Lines)
{
    checkDecoderCases({
        {"a full description", decodeInfo, infoBody(sampleInfo), "",
         "   Type='Floppy Disk' Encoder='HVL (rev 4)' RelID=1999 (rev 3) Origin=00c0ffee\n"
         "   Cyl=0-83 Head=0-1 Stamp='2024/2/7 9:5:1:42'DiskNum=12 UserId=4000000000\n"
         "   Platform=Atari ST Amiga \n"},
        {"encoder 1, an unknown medium and other platforms", decodeInfo, infoBody(withInfo([](Info& info) {
             info.Type = 2;
             info.Encoder = 1;
             info.Platform = {8, 9, 0, 0};
         })),
         "",
         "   Type='Unknown' Encoder='ZOLT (rev 4)' RelID=1999 (rev 3) Origin=00c0ffee\n"
         "   Cyl=0-83 Head=0-1 Stamp='2024/2/7 9:5:1:42'DiskNum=12 UserId=4000000000\n"
         "   Platform=C64Atari 8-bit \n"},
        {"no platforms", decodeInfo, infoBody(withInfo([](Info& info) {
             // Zero codes print nothing, but the Platform label and its line end remain.
             info.Platform = {0, 0, 0, 0};
         })),
         "",
         "   Type='Floppy Disk' Encoder='HVL (rev 4)' RelID=1999 (rev 3) Origin=00c0ffee\n"
         "   Cyl=0-83 Head=0-1 Stamp='2024/2/7 9:5:1:42'DiskNum=12 UserId=4000000000\n"
         "   Platform=\n"},
        {"platform codes past the table", decodeInfo, infoBody(withInfo([](Info& info) {
             // Code 9 still has a name in an earlier case, so 10 tests the first value beyond it,
             // and 0xFFFFFFFF the largest. Each prints Unknown without stopping the codes that
             // follow.
             info.Platform = {10, 3, 0xFFFFFFFF, 7};
         })),
         "",
         "   Type='Floppy Disk' Encoder='HVL (rev 4)' RelID=1999 (rev 3) Origin=00c0ffee\n"
         "   Cyl=0-83 Head=0-1 Stamp='2024/2/7 9:5:1:42'DiskNum=12 UserId=4000000000\n"
         "   Platform=Unknown PC Unknown Archimedes \n"},
        {"encoder 3 has no line end", decodeInfo, infoBody(withInfo([](Info& info) { info.Encoder = 3; })), "",
         "Unknown encoder type (3)"},
        {"encoder 0", decodeInfo, infoBody(withInfo([](Info& info) { info.Encoder = 0; })), "",
         "Unknown encoder type (0)"},
    });
}

TEST(InfoRecord, SetsTheEncoderTypeOnlyFromBodiesOfTheRightSize)
{
    // Lists the whole image and returns the encoder type left at the end, so with several INFO
    // records the result shows which of them set it.
    const auto encoderAfter = [](const Bytes& image) {
        ListingCapture capture;
        ImageInput input = memoryInput(image);
        runListing(input, "", capture.run());
        return capture.run().state.encoderType;
    };
    // Encoder 7 has no name to print, yet its number must still be stored.
    const Bytes unknownEncoder = record("INFO", infoBody(withInfo([](Info& info) { info.Encoder = 7; })));
    const Bytes encoder1 = record("INFO", infoBody(withInfo([](Info& info) { info.Encoder = 1; })));
    Bytes wrongSize = infoBody(withInfo([](Info& info) { info.Encoder = 2; }));
    // Four bytes short of the 84 an INFO body needs. Its encoder 2 must therefore not replace the
    // 1 set by the record before it.
    wrongSize.resize(80);
    EXPECT_EQ(encoderAfter(unknownEncoder), 7u);
    EXPECT_EQ(encoderAfter(join({unknownEncoder, encoder1})), 1u);
    EXPECT_EQ(encoderAfter(join({encoder1, record("INFO", wrongSize)})), 1u);
}

// The numbers agree with each other: 90000 data bits and 10000 gap bits make 100000, and StartPos
// 17 times 8 is StartBits 136. The nonzero Size selects the full form of the listing.
const Image sampleTrack{.Cyl = 3,
                        .Head = 1,
                        .DensType = 2,
                        .SigType = 1,
                        .Size = 12668,
                        .StartPos = 17,
                        .StartBits = 136,
                        .DataBits = 90000,
                        .GapBits = 10000,
                        .Bits = 100000,
                        .BlockCnt = 11,
                        .EncProc = 1,
                        .Flag = 0,
                        .DataID = 42};

Image withTrack(void (*change)(Image&))
{
    Image image = sampleTrack;
    change(image);
    return image;
}

TEST(ImageRecord, Lines)
{
    // Shared by the full-form cases, which differ only after BlockCnt. The short form, chosen by
    // Size 0, writes the track as 3-1 instead of 03.1 and spells its label EncdProc, so it has its
    // own strings.
    const std::string fullHead = "   Track=03.1 Size=12668 Bits=100000 (D=90000+G=10000) StartPos=17 StartBits=136\n"
                                 "   DataID=42 BlockCnt=11 ";
    checkDecoderCases({
        {"the full form", decodeImage, imageBody(sampleTrack), "",
         fullHead + "DensType='Auto' SigType=2us-cell EncProc=1 Flag=0 \n"},
        {"the short form", decodeImage, imageBody(withTrack([](Image& image) { image.Size = 0; })), "",
         "   Track=3-1 Size=0 DataID=42 DensType='Auto' SigType=2us-cell EncdProc=1 Flag=0 \n"},
        {"a fuzzy track", decodeImage, imageBody(withTrack([](Image& image) { image.Flag = 3; })), "",
         fullHead + "DensType='Auto' SigType=2us-cell EncProc=1 Flag=3 (Fuzzy)\n"},
        {"flags in upper-case hex", decodeImage, imageBody(withTrack([](Image& image) { image.Flag = 26; })), "",
         fullHead + "DensType='Auto' SigType=2us-cell EncProc=1 Flag=1A \n"},
        {"flag 2, signal type 2", decodeImage, imageBody(withTrack([](Image& image) {
             // Flag 2 isn't marked fuzzy while flag 3 is, and neither is 26 (hex 1A), which also
             // has the bit of value 2 set. That bit alone must not bring out the mark.
             image.Flag = 2;
             image.SigType = 2;
         })),
         "", fullHead + "DensType='Auto' SigType=Invalid EncProc=1 Flag=2 \n"},
        {"density labels and beyond", decodeImage, imageBody(withTrack([](Image& image) { image.DensType = 10; })), "",
         fullHead + "DensType='Unknown' SigType=2us-cell EncProc=1 Flag=0 \n"},
        {"density 9", decodeImage, imageBody(withTrack([](Image& image) { image.DensType = 9; })), "",
         fullHead + "DensType='Vostrel key Amiga' SigType=2us-cell EncProc=1 Flag=0 \n"},
        {"a key past 255", decodeImage, imageBody(withTrack([](Image& image) {
             // 256 is the first key past the limit. The message comes first, and the track is
             // still listed after it.
             image.DataID = 256;
             image.Size = 0;
         })),
         "",
         "*** cannot store block_cnt increase MAX_ID 255***\n"
         "   Track=3-1 Size=0 DataID=256 DensType='Auto' SigType=2us-cell EncdProc=1 Flag=0 \n"},
        {"-n hides a noise track", decodeImage, imageBody(withTrack([](Image& image) { image.DensType = 1; })), "n",
         ""},
        {"-n keeps the MAX_ID line", decodeImage, imageBody(withTrack([](Image& image) {
             // The key is checked before the noise track is hidden, so the message appears even
             // though the track's own lines don't.
             image.DensType = 1;
             image.DataID = 300;
         })),
         "n", "*** cannot store block_cnt increase MAX_ID 255***\n"},
        {"without -n a noise track shows", decodeImage, imageBody(withTrack([](Image& image) { image.DensType = 1; })),
         "", fullHead + "DensType='Noise' SigType=2us-cell EncProc=1 Flag=0 \n"},
    });
}

TEST(ImageRecord, RecordsBlockCountsUnderTheirKey)
{
    // One capture serves all the decodes below, because the counts must persist from one record to
    // the next.
    ListingCapture capture(optionsFrom("n"));
    RunState& state = capture.run().state;
    const auto decode = [&](const Image& image) {
        const Bytes body = hostOrder(imageBody(image));
        decodeImage(capture.run(), body);
    };
    decode(withTrack([](Image& image) {
        image.DataID = 255;
        image.BlockCnt = 9;
        image.DensType = 1;  // hidden by -n, still counted
    }));
    EXPECT_EQ(state.blockCounts[255], 9u);
    decode(withTrack([](Image& image) {
        image.DataID = 255;
        image.BlockCnt = 4;
    }));
    // A later record with the same key replaces the count: 4, not the sum 13.
    EXPECT_EQ(state.blockCounts[255], 4u);
    decode(withTrack([](Image& image) {
        image.DataID = 256;
        image.BlockCnt = 7;
    }));
    // Key 256 cut to eight bits would be 0, and clamped it would be 255. Both slots are checked,
    // so its count of 7 may land in neither.
    EXPECT_EQ(state.blockCounts[0], 0u);
    EXPECT_EQ(state.blockCounts[255], 4u);
}

TEST(ExtensionRecords, Lines)
{
    // The CTEX values are, in order, cylinder, head, density, format, fix and track size: {5, 0,
    // 2, 7, 1, 6250} prints Track=05.0, density Auto, FormatId=7, Fix=1 and TrkSize=6250.
    checkDecoderCases({
        {"CTEI", decodeExtensionInfo, extensionInfoBody({0x00ABCDEF, 3}), "",
         "   VQD_File_CRC= 00abcdef Analyzer_rev=3\n"},
        {"CTEX", decodeExtensionTrack, extensionTrackBody({5, 0, 2, 7, 1, 6250}), "",
         "   Track=05.0 DensType='Auto' FormatId=7 Fix=1 TrkSize=6250\n"},
        {"CTEX with an unknown density", decodeExtensionTrack, extensionTrackBody({81, 1, 99, 0, 0, 0}), "",
         "   Track=81.1 DensType='Unknown' FormatId=0 Fix=0 TrkSize=0\n"},
    });
}

// A body of the wrong size is only checksummed: its summary line, then the size line.
TEST(DescriptionRecords, BodiesOfTheWrongSize)
{
    struct Case {
        const char* kind;
        std::size_t size;
        std::string options;
        std::string sizeLine;
    };
    // INFO and IMGE are tried four bytes under and over their size, and CTEX one byte short, which
    // also leaves a body that isn't whole words.
    const Case cases[] = {
        {"INFO", 80, "", "*** invalid INFO record size 80 84***\n"},
        {"INFO", 88, "", "*** invalid INFO record size 88 84***\n"},
        {"IMGE", 64, "i", "*** invalid IMGE record size 64 68***\n"},
        {"IMGE", 72, "i", "*** invalid IMGE record size 72 68***\n"},
        {"CTEI", 68, "", "*** invalid CTEI record size 68 64***\n"},
        {"CTEX", 31, "", "*** invalid CTEX record size 31 32***\n"},
        {"DATA", 12, "d", "*** invalid DATA record size 12 16***\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sizeLine);
        ListingCapture capture(optionsFrom(test.options));
        // The 0x11 filling makes every field nonzero, so an INFO body decoded by mistake would
        // leave a nonzero encoder type behind.
        const Bytes image = record(test.kind, Bytes(test.size, 0x11));
        ImageInput input = memoryInput(image);
        runListing(input, "", capture.run());
        const std::string text = capture.text();
        // The listing's first line is cut off before comparing. The length includes the 12-byte
        // record header, so an 80-byte body gives length=92 and the range (0 - 92).
        EXPECT_EQ(text.substr(text.find('\n') + 1), "Record " + std::string(test.kind) +
                                                        " length=" + std::to_string(12 + test.size) +
                                                        " crc=" + hexCrc(referenceRecordCrc(image)) + " (0 - " +
                                                        std::to_string(12 + test.size) + ")\n" + test.sizeLine);
        EXPECT_EQ(capture.run().state.blockCounts[0], 0u);
        EXPECT_EQ(capture.run().state.encoderType, 0u);
    }
}

TEST(DescriptionRecords, ListedThroughTheRecordLoop)
{
    // Each record starts where the last one ended: 12 + 84 bytes reach 96, 12 + 68 more reach 176,
    // and 12 + 32 more reach 220. The checksums are written out as literals, so any change to the
    // sample values or the body layout changes them too.
    const Bytes image = join({record("INFO", infoBody(sampleInfo)), record("IMGE", imageBody(sampleTrack)),
                              record("CTEX", extensionTrackBody({5, 0, 2, 7, 1, 6250}))});
    const std::string text = listImage(image, optionsFrom("i")).text;
    EXPECT_EQ(text, "Record INFO length=96 crc=47b48f48 (0 - 96)\n"
                    "   Type='Floppy Disk' Encoder='HVL (rev 4)' RelID=1999 (rev 3) Origin=00c0ffee\n"
                    "   Cyl=0-83 Head=0-1 Stamp='2024/2/7 9:5:1:42'DiskNum=12 UserId=4000000000\n"
                    "   Platform=Atari ST Amiga \n"
                    "Record IMGE length=80 crc=aec90e25 (96 - 176)\n"
                    "   Track=03.1 Size=12668 Bits=100000 (D=90000+G=10000) StartPos=17 StartBits=136\n"
                    "   DataID=42 BlockCnt=11 DensType='Auto' SigType=2us-cell EncProc=1 Flag=0 \n"
                    "Record CTEX length=44 crc=ba94b9f7 (176 - 220)\n"
                    "   Track=05.0 DensType='Auto' FormatId=7 Fix=1 TrkSize=6250\n");
}

}  // namespace
}  // namespace disklens::testing
