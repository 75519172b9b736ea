/*
 * Assembles a table of small named images, each bent in a particular way: wrong record sizes,
 * false lengths and checksums, unknown codes, or offsets and streams that leave their block. Two
 * helpers wrap a block or raw stream bytes in otherwise ordinary records, so that an entry needs
 * to spell out little more than its own oddity. The remaining entries join their records directly.
 */
#include "examples/hostile_images.h"

namespace vqdbuild {
namespace {

const Bytes zolt = record("ZOLT", {});

// INFO, one IMGE counting `blockCount` descriptors under key 1, and a DATA record with `block`.
Bytes track(std::uint32_t encoder, std::uint32_t blockCount, const Bytes& block, DataFraming framing = {})
{
    // `blockCount` and `framing` are written independently of `block`, which lets a caller claim
    // more than it supplies: 0xFFFFFFFF descriptors over a block built from one, or a block size
    // of 0x7FFFFFFF over 40 bytes.
    return join({zolt, record("INFO", infoBody({.Encoder = encoder})),
                 record("IMGE", imageBody({.Size = 100, .BlockCnt = blockCount, .DataID = 1})),
                 dataRecord(block, 1, framing), record("CTEI", extensionInfoBody({}))});
}

// One descriptor whose streams are the given raw bytes.
Bytes streamsTrack(std::uint32_t flags, const Bytes& gapStream, const Bytes& dataStream)
{
    // Always encoder 2 with a count of one, matching the single descriptor, so that the flags and
    // stream bytes are what varies between callers.
    return track(2, 1, dataBlock({{.GapBits = 40, .Flg = flags, .gapStream = gapStream, .dataStream = dataStream}}));
}

}  // namespace

std::vector<ExampleImage> hostileImages()
{
    // An ordinary element for entries whose oddity lies elsewhere.
    const Bytes sync = dataElement(1, {0x44, 0x89});
    // Names carry no ".vqd", as vqdgen adds it, and must be unique because they become file names.
    // Many values sit near 2^32 so that 32-bit sums overflow: a length or offset of 0xFFFFFFF0
    // reaches zero once 16 is added. In the last entry, 0xFFFFFFE8 is 24 below 2^32, so the 60
    // bytes after it are enough to cross that limit.
    return {
        {"record-sizes",
         join({zolt, record("INFO", Bytes(80, 1)), record("IMGE", Bytes(64, 2)), record("CTEI", Bytes(68, 3)),
               record("CTEX", Bytes(31, 4)), record("DATA", Bytes(12, 0))})},
        {"unknown-encoder", track(5, 1, dataBlock({{.dataStream = stream({sync})}}))},
        {"encoder-1", track(1, 1, dataBlock({{.GapOfs = 20, .CType = 4, .dataStream = stream({sync})}}))},
        {"no-info", join({record("IMGE", imageBody({.BlockCnt = 1, .DataID = 0})),
                          dataRecord(dataBlock({{.dataStream = stream({sync})}}), 0)})},
        {"labels", join({record("INFO", infoBody({.Type = 9, .Encoder = 2, .Platform = {10, 8, 9, 0xFFFFFFFF}})),
                         record("IMGE", imageBody({.DensType = 12, .SigType = 3, .Flag = 0x1B, .DataID = 300})),
                         record("IMGE", imageBody({.DensType = 1, .Size = 5, .DataID = 2})),
                         record("CTEX", extensionTrackBody({.DensType = 77}))})},
        {"checksums", join({record("ZOLT", {}, {.crc = 1}), record("ABCD", Bytes(5, 9), {.crc = 2}),
                            dataRecord(Bytes(40, 0), 3, {.CRC = 4}), dataRecord({}, 3, {.CRC = 5})})},
        {"short-length", join({zolt, record(std::string_view("\x01\x7f\xff", 3), {}, {.length = 4})})},
        {"body-past-end", join({zolt, record("INFO", Bytes(20, 0), {.length = 0xFFFFFFF0})})},
        {"block-past-end", track(2, 1, Bytes(40, 0), {.BlockSize = 0x7FFFFFFF})},
        {"descriptors-past-block", track(2, 0xFFFFFFFF, dataBlock({{.dataStream = stream({sync})}}))},
        {"large-key", join({record("IMGE", imageBody({.BlockCnt = 1, .DataID = 256})),
                            dataRecord(dataBlock({{.dataStream = stream({sync})}}), 256)})},
        {"data-widths", streamsTrack(0, {}, Bytes{0x21, 0x01, 0x00, 0x12, 1, 2, 3})},
        {"data-truncated", streamsTrack(4, {}, Bytes{0x35, 0x01, 0x00, 0x42, 0x00})},
        {"data-payload-past-block", streamsTrack(0, {}, Bytes{0x22, 0xF0, 1, 2, 3})},
        {"data-offset-past-block", track(2, 1, dataBlock({{.DataOfs = 0xFFFFFFFF}}))},
        {"data-into-descriptors", track(2, 2, dataBlock({{.BlkBits = 0x321, .DataOfs = 0}, {.DataOfs = 0}}))},
        {"gap-forward-width", streamsTrack(3, Bytes{0x21, 0x10, 0x61, 1, 2}, stream({sync}))},
        {"gap-backward-width", streamsTrack(3, Bytes{0x21, 0x10, 0x00, 0x81, 5}, stream({sync}))},
        {"gap-value-past-block",
         track(2, 1, dataBlock({{.Flg = 1, .DataOfs = 0xFFFF, .gapStream = Bytes{0x22, 0x10}}}))},
        {"gap-lists",
         streamsTrack(3, join({stream({gapValue(8, 0x4E), gapElement(3, 4, 2)}), stream({gapElement(1, 8)})}),
                      stream({sync}))},
        {"gap-offset-past-block",
         track(2, 1, dataBlock({{.GapOfs = 0xFFFFFFF0, .Flg = 2, .dataStream = stream({sync})}}))},
        // Not an image at all: the fuzz target also hex-dumps its input at the
        // offset its first four bytes give, here just short of 2^32.
        {"hex-offset-wraps", join({Bytes{0xFF, 0xFF, 0xFF, 0xE8}, Bytes(60, 0x80)})},
    };
}

}  // namespace vqdbuild
