// Opening the file a mode writes, and checking the standard streams it
// writes, so that the tool never writes over or into an image.
#pragma once

#include "common/output.h"
#include "driver/image_files.h"

#include <cstdio>

namespace disklens {

enum class OutputKind {
    text,   // lines in the system's own form: on Windows, each ends in CRLF
    bytes,  // the same bytes on every system
};

// `outputPath` (UTF-8) created or truncated for writing, unless it is the
// image at `inputPath` under whatever name or link, or may be another image
// (see mayBeImage): then, and when it cannot be opened, the message is
// written to `diagnostics` and nothing is returned.
FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics,
                          OutputKind kind = OutputKind::text);

// An existing, non-empty regular file that may be an image, however
// damaged: its first four bytes are a record kind the tool knows, whatever
// its length says, or its name ends in ".vqd" in any case. An old listing,
// an old picture, an empty or missing file may not.
bool mayBeImage(const char* path);
bool mayBeImage(std::FILE* stream);

// False, with the message where one can be said, when a standard stream the
// mode writes is the image itself or may be another image: standard output
// when the output goes there, standard error (messages, alarms) always.
// `image` may be null, for a mode that reads no image of its own.
bool standardStreamsSpareImages(std::FILE* image, bool writesStandardOutput, std::FILE* standardOutput,
                                std::FILE* standardError, Output& diagnostics);

}  // namespace disklens
