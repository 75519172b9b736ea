// The command line: the listing's own options and paths, and the long
// options that select the other modes: the pictures of the disk (--tracks,
// --map SVG), --help and --version.
#pragma once

#include "common/output.h"
#include "common/run_options.h"

#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace disklens {

enum class Mode { listing, check, tracks, map, help, version };

struct Command {
    Mode mode = Mode::listing;
    RunOptions options;
    bool letters = false;            // any of -d, -i, -n was given
    bool json = false;               // --json
    bool quiet = false;              // --check: only the images that are neither OK nor NOTES
    bool strict = false;             // --check: NOTES count as damage
    unsigned jobs = 0;               // --check: threads; 0 for one a processor
    const char* mapPath = nullptr;   // --map: the SVG file to write
    std::vector<const char*> paths;  // what follows the options
};

// The command, or nothing after a usage error has been written to `diagnostics`.
std::optional<Command> parseCommand(std::span<char* const> arguments, Output& diagnostics);

// "BANNER - message", then the usage line of the mode.
void printUsage(Output& diagnostics, const char* message, Mode mode = Mode::listing);

void printHelp(Output& out);
void printVersion(Output& out);

// Lists one image as text or JSON: `paths` holds the image and an optional output path.
int listImage(const Command& command, std::FILE* standardOutput, std::FILE* standardError, Output& diagnostics);

// Gives every image of the paths a verdict; returns the check's status.
int checkCollection(const Command& command, std::FILE* standardOutput, std::FILE* standardError);

// --tracks: `paths` holds the image and an optional output path.
int showTracks(const Command& command, std::FILE* standardOutput, std::FILE* standardError, Output& diagnostics);
// --map: `paths` holds the image; the picture goes to `mapPath`.
int drawMap(const Command& command, std::FILE* standardError, Output& diagnostics);

}  // namespace disklens
