// One way to run a mode that reads one image and writes one output (the
// listing, --json, --tracks, --map): open the image, check the output path
// and the standard streams, decode, report a read error, flush and close,
// report a write error. Each mode gives only what it does with the image.
#pragma once

#include "common/image_input.h"
#include "common/output.h"
#include "driver/command_line.h"
#include "driver/output_file.h"

#include <cstdio>
#include <functional>
#include <string_view>

namespace disklens {

struct StandardStreams {
    std::FILE* output;
    std::FILE* error;
    Output& diagnostics;  // buffered standard error
};

struct ImageJob {
    Mode mode;  // whose messages are given
    const char* imagePath;
    const char* outputPath;  // nullptr: standard output
    // The output path is an operand, which may not begin with '-'; the map's
    // is the value of its option, which was checked with it.
    bool outputIsOperand;
    OutputKind outputKind;
};

// Decodes `input`, the image at `path`, and writes what the mode makes to
// `out`; alarms go to `alarms`, which is `out` itself when standard error
// and the output are one file, pipe or terminal.
using ImageWork = std::function<void(ImageInput& input, std::string_view path, Output& out, Output& alarms)>;

int runOnImage(const ImageJob& job, const ImageWork& work, const StandardStreams& streams);

}  // namespace disklens
