// How a fuzz input is laid out, shared by the fuzz targets, their mutator and
// the generator of their seeds: one byte whose low three bits are options
// (bit 0 -d, bit 1 -i, bit 2 -n) and whose top five bits give the length of
// the parameter bytes that follow, then the image. The listing targets take
// the parameter bytes as the image's path; the hex dump target takes its
// offset from them, and the command target its streams and arguments.
#pragma once

#include "builder/image_builder.h"
#include "common/run_options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqdbuild {

struct FuzzInput {
    disklens::RunOptions options;
    std::string_view path;  // the parameter bytes
    std::span<const std::uint8_t> image;
};

FuzzInput parseFuzzInput(std::span<const std::uint8_t> data);

// A seed; the path is cut to 31 bytes.
Bytes fuzzSeed(disklens::RunOptions options, std::string_view path, const Bytes& image);

// The command target's grammar. The first parameter byte chooses the
// streams (bit 0: standard output is /dev/full, bit 1: standard error is,
// bit 2: both are one file, bit 3: standard error is a terminal, where a
// check draws its progress, bit 4: standard output is the image, as in
// `disklens a.vqd >> a.vqd`); every byte after it is one argument, a token
// from this list (its value modulo the list's size), where `rawBytes` takes
// the next byte's low three bits as a count of raw bytes that follow.
enum class CommandToken : std::uint8_t {
    image,       // the input's image, in a file
    shifted,     // the same image behind a long first record, so that its records cross read windows
    other,       // a second image, the input's with its first record dropped
    folder,      // a folder holding both
    output,      // a file the listing or the table may go to
    svg,         // a file the map may go to
    missing,     // a path to nothing
    unreadable,  // a file that opens but cannot be read: /proc/self/mem
    fullDevice,  // /dev/full: every write fails
    link,        // a link to the image
    rawBytes,
    dataOption,
    imagesOption,
    noiseOption,
    lettersAll,
    badLetter,
    json,
    check,
    quiet,
    strict,
    jobs,
    jobsOne,
    jobsTwo,
    jobsZero,
    tracks,
    map,
    help,
    version,
    badOption,
    dash,
    diff,
    exact,
    digest,
    against,
    report,
    html,
    manifest,
    filesFrom,
    checkReport,   // a saved --check --digest --json report of the image
    list,          // a list of paths: the image, the folder and a missing file
    page,          // a file the HTML page may go to
    manifestFile,  // a file the manifest may go to
    count,
};

struct CommandStreams {
    bool outputFull = false;
    bool errorFull = false;
    bool sameFile = false;
    bool errorTerminal = false;
    bool outputImage = false;
};

struct CommandLine {
    CommandStreams streams;
    std::vector<CommandToken> tokens;
    std::vector<std::string> rawArguments;  // one for each rawBytes token, in order
};

CommandLine parseCommandLine(std::string_view parameters);

// The parameter bytes that give `line`; raw arguments are cut to 7 bytes.
std::string commandParameters(const CommandLine& line);

}  // namespace vqdbuild
