// The modes the command line selects, each in a file of its own.
#pragma once

#include "driver/command_line.h"
#include "driver/image_run.h"

namespace disklens {

// The listing, as text or JSON: `paths` holds the image and an optional output path.
int listImage(const Command& command, const StandardStreams& streams);

// --tracks: `paths` holds the image and an optional output path.
int showTracks(const Command& command, const StandardStreams& streams);
// --map: `paths` holds the image; the picture goes to `mapPath`.
int drawMap(const Command& command, const StandardStreams& streams);

// --check: gives every image of the paths a verdict; returns the check's status.
int checkCollection(const Command& command, const StandardStreams& streams);

// --diff: compares the two images of `paths`; IDENTICAL and SAME give 0, DIFFERENT 1.
int diffImages(const Command& command, const StandardStreams& streams);

// --report: the HTML report of the saved check reports of `paths`, written to `reportPath`.
int writeReport(const Command& command, const StandardStreams& streams);

// --profile-of: a profile the image passes, to standard output.
int writeProfileOf(const Command& command, const StandardStreams& streams);

}  // namespace disklens
