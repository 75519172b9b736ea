// The listing driver: the command line, the files, and the loop that frames,
// verifies and dispatches every record of the image.
#pragma once

#include "common/common.h"
#include "common/version.h"

#include <cstdio>
#include <span>
#include <string_view>

namespace disklens {

// Exit statuses of a listing.
constexpr int statusListed = 0;
constexpr int statusUsageError = 1;
constexpr int statusFileError = 2;

// Runs the tool on `arguments` (argv, program name first) and returns the exit status.
int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError);

// Reports the image named `path` to the run's listener, from its first
// record to the end: beginImage, every record, endImage.
void runListing(ImageInput& input, std::string_view path, Run& run);

// True when `header` is a record header of a kind the tool knows, with a
// length of at least 12: how every VQD image begins.
bool isImageHeader(std::span<const std::uint8_t, recordHeaderSize> header);

}  // namespace disklens
