// Opening the file a mode writes, with the checks that keep the tool from
// ever writing over an image.
#pragma once

#include "common/output.h"
#include "driver/image_files.h"

namespace disklens {

enum class OutputKind {
    text,   // lines in the system's own form: on Windows, each ends in CRLF
    bytes,  // the same bytes on every system
};

// `outputPath` (UTF-8) created or truncated for writing, unless it is the
// image at `inputPath` under whatever name or link, or another image: then,
// and when it cannot be opened, the message is written to `diagnostics` and
// nothing is returned.
FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics,
                          OutputKind kind = OutputKind::text);

// False, with the message where one can be said, when a standard stream the
// mode writes is the image itself: standard output when the output goes
// there, standard error (messages, alarms) always.
bool standardStreamsSpareTheImage(std::FILE* image, bool writesStandardOutput, std::FILE* standardOutput,
                                  std::FILE* standardError, Output& diagnostics);

}  // namespace disklens
