#include "driver/driver.h"
#include "records/records.h"
#include "trackdata/trackdata.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace disklens {
namespace {

using RecordName = std::array<char, 5>;

// The id up to its first zero byte; with `printableOnly`, bytes outside
// 0x20..0x7E become dots so that no raw byte of the file reaches the terminal.
RecordName nameOf(const RecordHeader& record, bool printableOnly)
{
    RecordName name{};
    for (std::size_t index = 0; index < sizeof record.id && record.id[index] != '\0'; ++index) {
        const auto byte = static_cast<unsigned char>(record.id[index]);
        name[index] = (printableOnly && (byte < 0x20 || byte > 0x7E)) ? '.' : record.id[index];
    }
    return name;
}

// Prints the summary line of a listed record, then decodes it. Kinds that are
// not listed pass in silence, but the data block after a DATA record is
// stepped over so that the next record is found.
void listRecord(Listing& listing, ImageInput& input, const RecordHeader& record, std::uint64_t start,
                std::uint32_t storedCrc, BodyWords words)
{
    const RecordName name = nameOf(record, false);
    const std::string_view kind = name.data();
    const auto summary = [&] { printRecordLine(listing, record, name.data(), start, input.position, storedCrc); };

    if (kind == "ZOLT") {
        summary();
    } else if (kind == "INFO") {
        summary();
        decodeInfo(listing, words);
    } else if (kind == "IMGE") {
        if (listing.options.dumpImages) {
            summary();
            decodeImage(listing, words);
        }
    } else if (kind == "DATA") {
        if (listing.options.dumpData) {
            summary();
            decodeData(listing, input, words);
        } else {
            skipData(listing, input, words);
        }
    } else if (kind == "CTEI") {
        summary();
        decodeExtensionInfo(listing, words);
    } else if (kind == "CTEX") {
        summary();
        decodeExtensionTrack(listing, words);
    }
}

}  // namespace

void printRecordLine(Listing& listing, const RecordHeader& record, const char* name, std::uint64_t start,
                     std::uint64_t end, std::uint32_t storedCrc)
{
    print(listing, "Record %s length=%u crc=%08x (%u - %u)\n", name, record.length, record.crc, listedPosition(start),
          listedPosition(end));
    if (storedCrc != record.crc)
        print(listing, "*** CRC Error on record of data %08X != %08X ***\n", storedCrc, record.crc);
}

void runListing(ImageInput& input, Listing& listing)
{
    std::vector<std::uint8_t> body;
    for (;;) {
        const std::uint64_t start = input.position;
        std::array<std::uint8_t, recordHeaderSize> header;
        if (readInput(input, header.data(), header.size()) < header.size() || header[0] == 0)
            return;

        RecordHeader record;
        std::memcpy(record.id, header.data(), sizeof record.id);
        record.length = loadBigEndian32(header.data() + 4);
        const std::uint32_t storedCrc = loadBigEndian32(header.data() + 8);
        // The stored checksum was taken with its own field zero.
        std::memset(header.data() + 8, 0, 4);
        const std::uint32_t headerCrc = crc32Update(header, 0);

        if (record.length < recordHeaderSize) {
            print(listing, "*** Record %s at %u has invalid length %u, listing stopped ***\n",
                  nameOf(record, true).data(), listedPosition(start), record.length);
            return;
        }
        if (!readExactly(input, body, record.length - recordHeaderSize)) {
            if (!input.failed)
                print(
                    listing, "*** Record %s at %u length=%u runs past the end of the file at %u, listing stopped ***\n",
                    nameOf(record, true).data(), listedPosition(start), record.length, listedPosition(input.position));
            return;
        }
        record.crc = crc32Update(body, headerCrc);
        swapWords(body.data(), body.size());
        listRecord(listing, input, record, start, storedCrc, body);
    }
}

}  // namespace disklens
