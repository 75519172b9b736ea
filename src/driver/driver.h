// The listing driver: the command line, the files, and the loop that frames,
// verifies and dispatches every record of the image.
#pragma once

#include "common/common.h"
#include "common/version.h"
#include "driver/exit_status.h"

#include <cstdio>
#include <span>
#include <string_view>

namespace disklens {

class DiskModel;

// Runs the tool on `arguments` (argv, program name first) and returns the exit status.
int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError);

// Reports the image named `path` to the run's listener, from its first
// record to the end: beginImage, every record, endImage. While the input has
// an observer, the rest of an image's file is passed to it before endImage.
void runListing(ImageInput& input, std::string_view path, Run& run);
// The same for a fresh run of `listener`, reading what it needs.
void runListing(ImageInput& input, std::string_view path, Listener& listener);
// The same for the disk model, with the walk over blocks compiled for it.
void runListing(ImageInput& input, std::string_view path, DiskModel& model);

// True when `header` is a record header of a kind the tool knows, with a
// length of at least 12: how every VQD image begins.
bool isImageHeader(std::span<const std::uint8_t, recordHeaderSize> header);

// True when `id` is the id of a record kind the tool knows.
bool isKnownRecordKind(std::span<const std::uint8_t, 4> id);

}  // namespace disklens
