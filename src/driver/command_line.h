// The command line: the listing's own options and paths, and the long
// options that select the other modes, all read from one table
// (option_table.h).
#pragma once

#include "common/output.h"
#include "common/run_options.h"

#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace disklens {

enum class Mode { listing, check, tracks, map, diff, report, profileOf, help, version };

struct Command {
    Mode mode = Mode::listing;
    RunOptions options;
    bool letters = false;                // any of -d, -i, -n was given
    bool json = false;                   // --json
    bool quiet = false;                  // --check: only the images that are neither OK nor NOTES
    bool strict = false;                 // --check: NOTES count as damage
    bool digest = false;                 // --check: each image's content digest and the SHA-256 of its file
    const char* manifestPath = nullptr;  // --check: the file that gets each file's SHA-256, as sha256sum -c reads it
    bool exact = false;                  // --diff: the bytes of fuzzy elements are compared too
    unsigned jobs = 0;                   // --check: threads; 0 for one a processor
    const char* filesFrom = nullptr;     // --check: a file that lists paths, "-" for standard input
    bool nullSeparated = false;          // --check: the list's paths end in NUL bytes, not line ends
    const char* mapPath = nullptr;       // --map: the SVG file to write
    const char* reportPath = nullptr;    // --report, --check --html: the HTML report to write
    // --against, as often as given: the earlier check's --check --digest --json reports, its parts joined
    std::vector<const char*> againstPaths;
    const char* profilePath = nullptr;  // --profile: the acceptance profile each image is judged by too
    std::vector<const char*> paths;     // the operands: images, folders, an output file
};

// The command, or nothing after a usage error has been written to
// `diagnostics`; `chosen`, when given, is set to the mode the arguments had
// chosen, whose usage error status is the one to give.
std::optional<Command> parseCommand(std::span<char* const> arguments, Output& diagnostics, Mode* chosen = nullptr);

// "BANNER - message", then `detail` on a line of its own when there is one,
// then the usage line of the mode.
void printUsage(Output& diagnostics, std::string_view message, Mode mode = Mode::listing, std::string_view detail = {});

void printHelp(Output& out);
void printVersion(Output& out);

}  // namespace disklens
