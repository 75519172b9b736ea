/*
 * Builds disk images in memory from the inside out: elements are joined into streams, streams and
 * their descriptors into a data block, and the block is put behind a DATA record. Lengths, offsets
 * and checksums are computed from the content unless the caller supplies a value, which is how
 * deliberately inconsistent images are made. No state is kept between calls, so the caller must
 * order the records and give a track and its data the same id.
 */
#include "builder/image_builder.h"

#include "common/crc32.h"

namespace vqdbuild {

// Most significant byte first, whatever the host: 12 becomes 00 00 00 0C.
void appendWord(Bytes& bytes, std::uint32_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> 24));
    bytes.push_back(static_cast<std::uint8_t>(word >> 16));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
}

// `more` must not be `bytes` itself, since a vector cannot insert its own range.
void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

Bytes join(std::initializer_list<Bytes> pieces)
{
    Bytes bytes;
    for (const Bytes& piece : pieces)
        append(bytes, piece);
    return bytes;
}

Bytes words(std::initializer_list<std::uint32_t> values)
{
    Bytes bytes;
    for (const std::uint32_t value : values)
        appendWord(bytes, value);
    return bytes;
}

Bytes text(std::string_view characters)
{
    return Bytes(characters.begin(), characters.end());
}

// A linear congruential generator wrapping at 32 bits, so a seed gives the same bytes on every
// platform. Bits 16 to 23 are used because the low bits repeat quickly. Seed 1 steps to 0x41C67EA6
// and yields C6 first.
Bytes pseudoRandom(std::size_t count, std::uint32_t seed)
{
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// The header is 12 bytes: id, length, checksum. A short id is filled with zeros and a long one cut
// to four characters.
Bytes record(std::string_view id, const Bytes& body, Framing framing)
{
    Bytes bytes(4, 0);
    for (std::size_t index = 0; index < id.size() && index < 4; ++index)
        bytes[index] = static_cast<std::uint8_t>(id[index]);
    // The length counts the header too, so an empty body gives 12.
    appendWord(bytes, framing.length.value_or(static_cast<std::uint32_t>(12 + body.size())));
    appendWord(bytes, 0);
    append(bytes, body);
    // Computed over header and body while the checksum field is still zero, so it must follow the
    // append and precede the store below. An overridden length is covered by it.
    const std::uint32_t crc = framing.crc.value_or(disklens::crc32Update(bytes, 0));
    for (int shift = 24, index = 8; shift >= 0; shift -= 8, ++index)
        bytes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(crc >> shift);
    return bytes;
}

// 21 words, so the record is 12 + 84 = 96 bytes long. The order of the words is the layout.
Bytes infoBody(const Info& info)
{
    return words({info.Type,
                  info.Encoder,
                  info.EncoderRev,
                  info.RelID,
                  info.RelRev,
                  info.Origin,
                  info.MinCyl,
                  info.MaxCyl,
                  info.MinHead,
                  info.MaxHead,
                  info.Date,
                  info.Time,
                  info.Platform[0],
                  info.Platform[1],
                  info.Platform[2],
                  info.Platform[3],
                  info.DiskNum,
                  info.UserId,
                  0,
                  0,
                  0});
}

Bytes imageBody(const Image& image)
{
    return words({image.Cyl, image.Head, image.DensType, image.SigType, image.Size, image.StartPos, image.StartBits,
                  image.DataBits, image.GapBits, image.Bits, image.BlockCnt, image.EncProc, image.Flag, image.DataID, 0,
                  0, 0});
}

Bytes extensionInfoBody(const ExtensionInfo& ei)
{
    Bytes bytes = words({ei.VQD_File_CRC, ei.Analyzer_rev});
    // Zeros fill the body up to 64 bytes after the two words that are set.
    bytes.resize(64, 0);
    return bytes;
}

Bytes extensionTrackBody(const ExtensionTrack& et)
{
    return words({et.Track, et.Side, et.DensType, et.FormatId, et.Fix, et.TrkSize, 0, 0});
}

// The top three bits of the header give the width of the size, the low five the type. Only width 2
// writes a high byte: 300 becomes 01 2C, while under width 1 just 2C would remain, so the caller
// must choose a width that fits.
Bytes element(std::uint8_t header, std::uint32_t size, const Bytes& payload)
{
    Bytes bytes{header};
    if ((header >> 5) == 2)
        bytes.push_back(static_cast<std::uint8_t>(size >> 8));
    bytes.push_back(static_cast<std::uint8_t>(size));
    append(bytes, payload);
    return bytes;
}

Bytes dataElement(unsigned type, const Bytes& payload, unsigned sizeWidth)
{
    return element(static_cast<std::uint8_t>(sizeWidth << 5 | type), static_cast<std::uint32_t>(payload.size()),
                   payload);
}

Bytes gapElement(unsigned type, std::uint32_t bits, unsigned sizeWidth)
{
    return element(static_cast<std::uint8_t>(sizeWidth << 5 | type), bits);
}

// Type 2 carries the value as its one payload byte: 8 bits of 4E at width 1 are 22 08 4E.
Bytes gapValue(std::uint32_t bits, std::uint8_t value, unsigned sizeWidth)
{
    return element(static_cast<std::uint8_t>(sizeWidth << 5 | 2), bits, {value});
}

// A zero byte closes the list, so even a stream without elements takes one byte.
Bytes stream(std::initializer_list<Bytes> elements)
{
    Bytes bytes = join(elements);
    bytes.push_back(0);
    return bytes;
}

// Descriptors come first, 32 bytes each, then the streams. Reversed order changes only where the
// streams lie, not the order of the descriptors.
Bytes dataBlock(const std::vector<Descriptor>& descriptors, StreamOrder order)
{
    const bool reversed = order == StreamOrder::reversed;
    Bytes streams;
    const std::size_t streamsStart = 32 * descriptors.size();
    std::vector<std::uint32_t> gapOffsets(descriptors.size());
    std::vector<std::uint32_t> dataOffsets(descriptors.size());
    for (std::size_t step = 0; step < descriptors.size(); ++step) {
        const std::size_t index = reversed ? descriptors.size() - 1 - step : step;
        const auto layOut = [&](const Bytes& stream, std::vector<std::uint32_t>& offsets) {
            // Taken before the append, so it is the stream's start counted from the block's first
            // byte. With two descriptors the first stream is at 64.
            offsets[index] = static_cast<std::uint32_t>(streamsStart + streams.size());
            append(streams, stream);
        };
        if (reversed) {
            layOut(descriptors[index].dataStream, dataOffsets);
            layOut(descriptors[index].gapStream, gapOffsets);
        } else {
            layOut(descriptors[index].gapStream, gapOffsets);
            layOut(descriptors[index].dataStream, dataOffsets);
        }
    }
    // A second pass, because a descriptor can be written only once the offsets of its streams are
    // known.
    Bytes block;
    for (std::size_t index = 0; index < descriptors.size(); ++index) {
        const Descriptor& descriptor = descriptors[index];
        append(block, words({descriptor.BlkBits, descriptor.GapBits, descriptor.GapOfs.value_or(gapOffsets[index]),
                             descriptor.CType, descriptor.EType, descriptor.Flg, descriptor.GapVal,
                             descriptor.DataOfs.value_or(dataOffsets[index])}));
    }
    append(block, streams);
    return block;
}

// The block follows the record and is not counted in its length, which stays 28. The record's
// checksum covers only the header and four words; the block has its own CRC among those words.
Bytes dataRecord(const Bytes& block, std::uint32_t dataId, DataFraming framing)
{
    const std::uint32_t blockSize = framing.BlockSize.value_or(static_cast<std::uint32_t>(block.size()));
    const std::uint32_t crc = framing.CRC.value_or(disklens::crc32Update(block, 0));
    return join({record("DATA", words({blockSize, framing.BitSize, crc, dataId})), block});
}

}  // namespace vqdbuild
