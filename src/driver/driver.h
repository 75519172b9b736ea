// The listing driver: the command line, the files, the banner and the loop
// that frames, verifies and dispatches every record of the image.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <cstdio>
#include <span>

namespace disklens {

inline constexpr const char* bannerText = "Quorvane Disklens V0.4";

// Exit statuses.
constexpr int statusListed = 0;
constexpr int statusUsageError = 1;
constexpr int statusFileError = 2;

// The 12 bytes that start every record; `length` counts the header too.
struct RecordHeader {
    char id[4];
    std::uint32_t length;
    std::uint32_t crc;  // the stored checksum, replaced by the computed one
};

constexpr std::uint32_t recordHeaderSize = 12;

// Runs the tool on `arguments` (argv, program name first) and returns the exit status.
int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError);

// Lists every record from the input's position to the end of the image.
void runListing(ImageInput& input, Listing& listing);

// The summary line; `record` holds the host-order length and the computed checksum.
void printRecordLine(Listing& listing, const RecordHeader& record, const char* name, std::uint64_t start,
                     std::uint64_t end, std::uint32_t storedCrc);

}  // namespace disklens
