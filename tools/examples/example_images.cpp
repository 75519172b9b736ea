/*
 * Builds two complete floppy images in memory and hands them out by name, together with the option
 * sets used to list them. Each image starts as descriptors, which are packed into data blocks. The
 * blocks are then joined behind ZOLT, INFO and IMGE records, and a CTEI record carrying a checksum
 * of everything before it is added, with CTEX records last. The bit counts in the records are
 * written by hand, so a change to a descriptor has to be carried into its IMGE entry and DATA
 * record as well.
 */
#include "examples/example_images.h"

#include "common/crc32.h"
#include "examples/damaged_floppy.h"

namespace vqdbuild {
namespace {

using namespace std::string_view_literals;

// Fills the text up to exactly `count` bytes with pseudo-random data. The text must not be longer
// than `count`: the subtraction is unsigned, so a longer text would wrap to a huge filler size
// instead of giving none.
Bytes padded(std::string_view characters, std::size_t count, std::uint32_t seed)
{
    Bytes bytes = text(characters);
    append(bytes, pseudoRandom(count - bytes.size(), seed));
    return bytes;
}

const Bytes amigaSync = {0x44, 0x89, 0x44, 0x89};

// Cells per data byte: two per bit.
constexpr std::uint32_t cellsPerByte = 16;

// Takes the image by value, so the caller's bytes change only if the result is assigned back. The
// checksum is an argument to the record being built and is therefore computed before `append`
// grows the image: it covers all earlier records but not CTEI itself.
Bytes withCtei(Bytes image, std::uint32_t analyzerRevision)
{
    append(image, record("CTEI", extensionInfoBody({disklens::crc32Update(image, 0), analyzerRevision})));
    return image;
}

// Encoder type 2: gap streams with forward and backward lists, value
// elements, a gap that needs looping, sizes in bits and a fuzzy area.
Bytes hvlFloppy()
{
    // The `sv` suffix keeps the NUL after "DOS"; a plain C string would end there, after three
    // characters. The text is 40 bytes long, so 8 filler bytes bring it to 48.
    const Bytes boot = padded("DOS\0Disklens example boot block, track 0"sv, 48, 1);
    // Each block size counts the 4 sync bytes plus the payload, at 16 cells a byte: 52, 44 and 28
    // bytes give 832, 704 and 448, or 1984 in all. The gaps add 256 + 512 + 400 = 1168, for a
    // total of 3152. A descriptor with both low flag bits set joins two separately built gap
    // streams; one with a single bit set has just one.
    const std::vector<Descriptor> track0 = {
        {.BlkBits = (4 + 48) * cellsPerByte,
         .GapBits = 256,
         .EType = 1,
         .Flg = 3,
         .GapVal = 0xAA,
         .gapStream = join({stream({gapElement(1, 64), gapValue(8, 0x4E)}), stream({gapElement(1, 64)})}),
         .dataStream = stream({dataElement(1, amigaSync), dataElement(2, boot)})},
        {.BlkBits = (4 + 40) * cellsPerByte,
         .GapBits = 512,
         .EType = 1,
         .Flg = 1,
         .GapVal = 0xAA,
         .gapStream = stream({gapElement(1, 256, 2)}),
         .dataStream = stream({dataElement(1, amigaSync), dataElement(2, pseudoRandom(40, 2))})},
        {.BlkBits = (4 + 24) * cellsPerByte,
         .GapBits = 400,
         .EType = 1,
         .Flg = 3,
         .GapVal = 0xAA,
         .gapStream = join({stream({gapValue(16, 0x4E)}), stream({gapElement(1, 32)})}),
         .dataStream = stream({dataElement(1, amigaSync), dataElement(2, pseudoRandom(24, 3))})},
    };
    // Here the two gap flag bits occur one at a time, beside bit 4: 5 is 4 + 1 and 6 is 4 + 2. The
    // blocks take 52 * 16 + 21 * 16 = 1168 cells and the gaps 96 + 64 = 160, together 1328.
    const std::vector<Descriptor> track1 = {
        {.BlkBits = (4 + 16 + 32) * cellsPerByte,
         .GapBits = 96,
         .EType = 2,
         .Flg = 5,
         .gapStream = stream({gapElement(1, 48)}),
         .dataStream = stream(
             {dataElement(1, amigaSync), dataElement(5, pseudoRandom(16, 4)), dataElement(2, pseudoRandom(32, 5))})},
        {.BlkBits = (4 + 17) * cellsPerByte,
         .GapBits = 64,
         .EType = 2,
         .Flg = 6,
         .gapStream = stream({gapElement(1, 16), gapValue(16, 0xA1)}),
         .dataStream = stream({dataElement(1, amigaSync), dataElement(2, pseudoRandom(17, 6))})},
    };
    // A block with neither gap stream nor sync element, just 20 + 8 = 28 bytes, or 448 cells. Its
    // IMGE entry sets no bit counts, so that figure is written only in the DATA record.
    const std::vector<Descriptor> track3 = {
        {.BlkBits = (20 + 8) * cellsPerByte,
         .CType = 1,
         .EType = 3,
         .dataStream = stream({dataElement(4, pseudoRandom(20, 7)), dataElement(3, Bytes(8, 0x4E))})},
    };
    const Bytes block0 = dataBlock(track0);
    const Bytes block1 = dataBlock(track1);
    const Bytes block3 = dataBlock(track3);

    // The last argument's `.DataID` in an IMGE record and the key given to `dataRecord` must
    // agree, since that number ties a track to its block. Cylinder 1, head 0 has no blocks, yet
    // still gets an empty DATA record under key 3.
    Bytes image = join({
        record("ZOLT", {}),
        record("INFO", infoBody({.Type = 1,
                                 .Encoder = 2,
                                 .EncoderRev = 1,
                                 .RelID = 3021,
                                 .RelRev = 1,
                                 .Origin = 0x6F1E29C4,
                                 .MinCyl = 0,
                                 .MaxCyl = 1,
                                 .MinHead = 0,
                                 .MaxHead = 1,
                                 .Date = 20261221,
                                 .Time = 93005120,
                                 .Platform = {1, 0, 0, 0},
                                 .DiskNum = 1,
                                 .UserId = 7})),
        record("IMGE", imageBody({.Cyl = 0,
                                  .Head = 0,
                                  .DensType = 2,
                                  .SigType = 1,
                                  .Size = 12668,
                                  .StartPos = 0,
                                  .StartBits = 0,
                                  .DataBits = 1984,
                                  .GapBits = 1168,
                                  .Bits = 3152,
                                  .BlockCnt = 3,
                                  .EncProc = 0,
                                  .Flag = 0,
                                  .DataID = 1})),
        record("IMGE", imageBody({.Cyl = 0,
                                  .Head = 1,
                                  .DensType = 2,
                                  .SigType = 1,
                                  .Size = 12668,
                                  .StartPos = 1,
                                  .StartBits = 8,
                                  .DataBits = 1168,
                                  .GapBits = 160,
                                  .Bits = 1328,
                                  .BlockCnt = 2,
                                  .EncProc = 0,
                                  .Flag = 1,
                                  .DataID = 2})),
        record("IMGE", imageBody({.Cyl = 1, .Head = 0, .DensType = 1, .SigType = 1, .DataID = 3})),
        record("IMGE", imageBody({.Cyl = 1,
                                  .Head = 1,
                                  .DensType = 3,
                                  .SigType = 1,
                                  .Size = 0,
                                  .BlockCnt = 1,
                                  .EncProc = 1,
                                  .Flag = 2,
                                  .DataID = 4})),
        dataRecord(block0, 1, {.BitSize = 3152}),
        dataRecord(block1, 2, {.BitSize = 1328}),
        dataRecord({}, 3, {.CRC = 0}),
        dataRecord(block3, 4, {.BitSize = 448}),
    });
    // This has to follow the join and precede the CTEX records: the checksum then covers ZOLT to
    // the last DATA record, and the CTEX records appended below stay outside it.
    image = withCtei(image, 2);
    append(image,
           record("CTEX", extensionTrackBody(
                              {.Track = 0, .Side = 0, .DensType = 2, .FormatId = 1, .Fix = 0, .TrkSize = 12668})));
    append(image,
           record("CTEX", extensionTrackBody(
                              {.Track = 1, .Side = 1, .DensType = 3, .FormatId = 4, .Fix = 1, .TrkSize = 6400})));
    return image;
}

// Encoder type 1: descriptors carry block and gap sizes and no gap streams;
// data elements take two size bytes.
Bytes zoltFloppy()
{
    // For this encoder two descriptor fields hold sizes in bytes, and they must agree with the bit
    // counts beside them. With a payload of 32, `.GapOfs` is 36 and `.BlkBits` 36 * 16 = 576;
    // `.CType` is 20 and `.GapBits` 20 * 16 = 320. A new payload size changes the first pair by
    // itself, but the gap pair is two constants to edit together.
    const auto zoltBlock = [](std::uint32_t payload, std::uint32_t seed) {
        return Descriptor{.BlkBits = (4 + payload) * cellsPerByte,
                          .GapBits = 320,
                          .GapOfs = 4 + payload,  // BlkSize
                          .CType = 20,            // GapSize
                          .EType = 1,
                          .Flg = 0,
                          .GapVal = 0x4E,
                          .dataStream =
                              stream({dataElement(1, amigaSync, 2), dataElement(2, pseudoRandom(payload, seed), 2)})};
    };
    // Two blocks of 576 cells and two gaps of 320 give the 1152, 640 and 1792 entered below; the
    // single 64-byte block gives 68 * 16 = 1088, plus 320, or 1408.
    const Bytes block0 = dataBlock({zoltBlock(32, 11), zoltBlock(32, 12)});
    const Bytes block1 = dataBlock({zoltBlock(64, 13)});

    Bytes image = join({
        record("ZOLT", {}),
        record("INFO", infoBody({.Type = 1,
                                 .Encoder = 1,
                                 .EncoderRev = 3,
                                 .RelID = 1120,
                                 .RelRev = 2,
                                 .Origin = 0x0000BEEF,
                                 .MinCyl = 0,
                                 .MaxCyl = 1,
                                 .MinHead = 0,
                                 .MaxHead = 0,
                                 .Date = 20260203,
                                 .Time = 140507009,
                                 .Platform = {2, 3, 0, 0},
                                 .DiskNum = 2,
                                 .UserId = 0})),
        record("IMGE", imageBody({.Cyl = 0,
                                  .Head = 0,
                                  .DensType = 2,
                                  .SigType = 1,
                                  .Size = 6250,
                                  .DataBits = 1152,
                                  .GapBits = 640,
                                  .Bits = 1792,
                                  .BlockCnt = 2,
                                  .DataID = 0})),
        record("IMGE", imageBody({.Cyl = 1, .Head = 0, .DensType = 1, .SigType = 1, .DataID = 1})),
        record("IMGE", imageBody({.Cyl = 2,
                                  .Head = 0,
                                  .DensType = 5,
                                  .SigType = 1,
                                  .Size = 6250,
                                  .DataBits = 1088,
                                  .GapBits = 320,
                                  .Bits = 1408,
                                  .BlockCnt = 1,
                                  .EncProc = 2,
                                  .DataID = 2})),
        dataRecord(block0, 0, {.BitSize = 1792}),
        dataRecord({}, 1, {.CRC = 0}),
        dataRecord(block1, 2, {.BitSize = 1408}),
    });
    // As in the other image, the checksum is taken before the CTEX record goes on.
    image = withCtei(image, 1);
    append(image,
           record("CTEX", extensionTrackBody(
                              {.Track = 2, .Side = 0, .DensType = 5, .FormatId = 2, .Fix = 0, .TrkSize = 6250})));
    return image;
}

}  // namespace

std::vector<ExampleImage> exampleImages()
{
    // The names must end in ".vqd", because vqdgen cuts four characters off to name the files
    // beside an image. It also finds "hvl-floppy.vqd" by that name for its copies and takes the
    // first entry as the small image for its command seeds, so both name and position matter.
    return {{"hvl-floppy.vqd", hvlFloppy()}, {"zolt-floppy.vqd", zoltFloppy()}};
}

std::vector<ExampleListing> exampleListings()
{
    // Each suffix replaces ".vqd", so the first set writes hvl-floppy.di.txt. Suffixes must differ
    // from each other, or one listing would overwrite another.
    return {{{"-d", "-i"}, ".di.txt"},
            {{"-d", "-i", "-n"}, ".din.txt"},
            {{}, ".txt"},
            {{"--json", "-d", "-i"}, ".di.jsonl"}};
}

}  // namespace vqdbuild

namespace vqdbuild {

std::vector<ExampleImage> picturedExamples()
{
    std::vector<ExampleImage> examples = exampleImages();
    // vqdgen writes listings only for names that `exampleImages` also returns, so this image gets
    // a track table and a map but no listings.
    examples.push_back(damagedFloppy());
    return examples;
}

}  // namespace vqdbuild
