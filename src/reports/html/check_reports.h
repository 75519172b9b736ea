// Saved --check --json reports read back into one collection: an image for
// each verdict object and a part for each summary, however many reports are
// joined. Only what the report page shows is kept, so that memory follows
// the images and not the size of their objects.
#pragma once

#include "listeners/model/verdict.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

// A rule broken or a note, with the tracks it names as runs ("00.1-03.1, 10.0").
struct ReportFinding {
    std::string name;  // its JSON name: "missing_tracks", "fuzzy_elements"
    bool damage = false;
    std::string message;
    std::uint64_t count = 0;
    std::string tracks;
};

struct ReportProblem {
    std::string name;  // "record_checksum"
    std::uint64_t position = 0;
    std::string message;
    std::string track;  // "15.0", or empty when it lies on none
};

// A verdict's track_states: the grid's window, and its symbols.
struct ReportTrackGrid {
    std::uint32_t firstCylinder = 0;
    std::uint32_t firstHead = 0;
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::string states;  // cylinders * heads symbols of the --tracks key, ' ' where there is no track
};

struct ReportImage {
    std::string path;     // as the report gives it: UTF-8, U+FFFD for bytes that are not
    std::string pathHex;  // the path's exact bytes in hex, when it is not UTF-8
    Verdict verdict = Verdict::ok;
    std::string detail;  // in the words of a --check line
    std::optional<std::uint64_t> size;
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::optional<ReportTrackGrid> trackGrid;
    std::string contentDigest;  // hex, with --digest
    std::string fileDigest;
    std::uint64_t problemCount = 0;       // every problem found, also those not listed
    std::vector<ReportFinding> findings;  // damage, then notes
    std::vector<ReportProblem> problems;
};

// One check, as its summary tells it.
struct ReportPart {
    std::string source;                       // the report it was read from, as named; "-" for standard input
    std::array<std::uint64_t, 4> verdicts{};  // by Verdict
    bool interrupted = false;
    std::uint64_t imagesTotal = 0;  // with interrupted: the images there were to check
    bool strict = false;
    int status = 0;
    std::string version;  // of the tool that checked, when the summary says
    std::string started;
    std::optional<std::uint64_t> milliseconds;
    std::vector<std::string> options;  // as a command line gives them: "--digest", "--jobs 8"
};

struct CheckCollection {
    std::vector<ReportImage> images;  // in the order of the reports, joined
    std::vector<ReportPart> parts;
    // Reports, or their ends, whose verdicts no summary closes: a check that was killed.
    std::vector<std::string> unclosed;
};

struct ReportReading {
    std::string error;        // empty on success; else why it is not a check report ("line 3: not JSON: ...")
    bool readFailed = false;  // the error is the system's: the file could not be read
};

// Reads one saved report from `file` into `collection`; `source` names it in messages.
ReportReading readCheckReport(std::FILE* file, std::string_view source, CheckCollection& collection);

// One line of a check report: a verdict object is added to `images`, a
// summary to `parts`. An empty string on success, or why the line is not one.
std::string takeCheckLine(std::string_view line, std::string_view source, CheckCollection& collection);

}  // namespace disklens
