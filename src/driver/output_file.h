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
// image at `inputPath` under whatever name or link, or an existing file that
// must not be written over (see overwriteOf): then, and when it cannot be
// opened, the message is written to `diagnostics` and nothing is returned.
// `inputPath` may be null, for a mode that reads no image of its own.
FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics,
                          OutputKind kind = OutputKind::text);

// What writing over an existing file would lose. Only text is written over:
// every listing, report and picture the tool writes is text, and every
// image, however damaged, holds bytes that no text has (its lengths and
// counts are big-endian words), as do raw dumps of disks.
enum class Overwrite {
    harmless,  // missing, empty, not a regular file, or text
    image,     // its first four bytes are a record kind the tool knows, or its name ends in ".vqd" in any case
    notText,   // in its first 64 KiB a control byte other than TAB, LF and CR, or no LF; or, for a path, its start
               // cannot be read
};

Overwrite overwriteOf(const char* path);
Overwrite overwriteOf(std::FILE* stream);

// False, with the message where one can be said, when a standard stream the
// mode writes is the image itself or a file that must not be written over:
// standard output when the output goes there, standard error (messages,
// alarms) always. `image` may be null, for a mode that reads no image of its own.
enum class StandardOutputUse { written, unused };

bool standardStreamsSpareImages(std::FILE* image, StandardOutputUse standardOutputUse, std::FILE* standardOutput,
                                std::FILE* standardError, Output& diagnostics);

}  // namespace disklens
