/*
 * Walks an image from byte 0, one header at a time, and stops at its end or at the first record
 * that cannot be framed in full. frameRecords reads lengths through bigEndianWord, which checks no
 * bounds, so a read comes only after the size check that covers it. A record that fails is not
 * added, and endOffset stays at its header.
 */
#include "checks/record_frames.h"

#include <algorithm>

namespace vqdbuild {

std::uint32_t bigEndianWord(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

bool isKnownKind(std::string_view id)
{
    constexpr std::string_view kinds[] = {"ZOLT", "INFO", "IMGE", "DATA", "CTEI", "CTEX"};
    return std::find(std::begin(kinds), std::end(kinds), id) != std::end(kinds);
}

RecordFraming frameRecords(std::span<const std::uint8_t> image)
{
    RecordFraming framing;
    std::uint64_t offset = 0;
    const std::uint64_t size = image.size();
    for (;;) {
        framing.endOffset = offset;
        if (offset == size)
            return framing;
        if (size - offset < headerSize || image[offset] == 0) {
            framing.end = FrameEnd::trailing;
            return framing;
        }
        RecordFrame frame{{}, offset, 0, 0, false};
        std::copy_n(image.data() + offset, 4, frame.id.begin());
        const std::uint32_t length = bigEndianWord(image, offset + 4);
        if (length < headerSize) {
            framing.end = FrameEnd::badLength;
            return framing;
        }
        frame.bodySize = length - headerSize;
        // Subtracting cannot wrap: the header check has put bodyStart() at or before the end.
        if (frame.bodySize > size - frame.bodyStart()) {
            framing.end = FrameEnd::pastEnd;
            return framing;
        }
        if (frame.name() == "DATA" && frame.bodySize == dataBodySize) {
            frame.hasBlock = true;
            frame.blockSize = bigEndianWord(image, frame.bodyStart());
            if (frame.blockSize > size - frame.blockStart()) {
                framing.end = FrameEnd::pastEnd;
                return framing;
            }
        }
        framing.records.push_back(frame);
        // At least 12 bytes on, so the loop ends. A DATA record at 0 with length 28 and a first
        // body word of 100 ends at 128.
        offset = frame.end();
    }
}

}  // namespace vqdbuild
