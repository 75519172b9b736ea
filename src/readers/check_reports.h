// Saved --check --json reports read back: an image for each verdict object,
// a part for each summary and the images an earlier check had that are gone,
// however many reports are joined, handed to a sink that keeps what it needs
// (the collection of the report page, the earlier check of --against). Only
// that is kept, so that memory follows the images and not the size of their
// objects.
#pragma once

#include "model/verdict.h"
#include "writers/check/check_report.h"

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
    bool folder = false;  // a folder that could not be read, not an image
    std::string detail;   // in the words of a --check line
    std::optional<std::uint64_t> size;
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::optional<ReportTrackGrid> trackGrid;
    std::string contentDigest;  // hex, with --digest
    std::string fileDigest;
    std::uint64_t digestVersion = 1;  // of contentDigest's form; 1 where the report does not say
    // With --against: what became of it since the earlier check.
    std::optional<ChangeKind> change;
    std::string movedFrom;  // moved: the earlier path, as the report gives it
    std::optional<Verdict> verdictBefore;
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
    std::vector<std::string> options;    // as a command line gives them: "--digest", "--jobs 8"
    bool optionsGiven = false;           // the summary has its options: a report of version 0.5 on
    bool digest = false;                 // --digest: every image read whole has its digests
    bool quiet = false;                  // --quiet: the OK and NOTES images are left out
    std::optional<ChangeTally> changes;  // --against: the counts since the earlier check
};

// An image of the earlier check that is found nowhere now.
struct ReportGone {
    std::string path;
    std::string pathHex;
    std::optional<Verdict> verdictBefore;
};

// An image of the earlier check that this check did not see (its folder
// could not be read, the check was interrupted, or given other paths),
// carried forward with the facts the next check compares with.
struct ReportUnseen {
    std::string path;
    std::string pathHex;
    Verdict verdictBefore = Verdict::ok;
    std::string contentDigest;  // hex, when it was read whole
    std::string fileDigest;
    std::uint64_t digestVersion = 1;
    std::string lastSeen;  // the start of the check that last saw it, when known
};

// What takes the objects of the reports read, in their order. Each call
// returns empty, or why the report cannot be taken.
class CheckReportSink {
public:
    CheckReportSink() = default;
    CheckReportSink(const CheckReportSink&) = delete;
    CheckReportSink& operator=(const CheckReportSink&) = delete;
    virtual std::string take(ReportImage&& image) = 0;
    virtual std::string take(ReportPart&& part) = 0;
    virtual std::string take(ReportGone&& gone) = 0;
    virtual std::string take(ReportUnseen&& unseen) = 0;
    // `source`, or its end, holds verdicts that no summary closes: a check that was killed.
    virtual void unclosed(std::string_view source) = 0;

protected:
    ~CheckReportSink() = default;
};

// The reports as the page shows them.
struct CheckCollection final : CheckReportSink {
    std::vector<ReportImage> images;  // in the order of the reports, joined
    std::vector<ReportPart> parts;
    std::vector<ReportGone> gone;
    std::vector<ReportUnseen> unseen;
    std::vector<std::string> unclosedReports;
    bool bySha256Alone = false;  // compared by --report --against with digests of another version

    std::string take(ReportImage&& image) override;
    std::string take(ReportPart&& part) override;
    std::string take(ReportGone&& goneImage) override;
    std::string take(ReportUnseen&& unseenImage) override;
    void unclosed(std::string_view source) override;

    // Every report was closed by its summary and no check was interrupted:
    // an image not among the images is none of the checks'.
    bool whole() const;
};

// "2027-01-04T02:00:00Z", as a summary's started and an unseen image's last_seen give a time.
bool isUtcTime(std::string_view text);

// The path's exact bytes: from its hex where the report gives them, else the path itself.
std::string pathBytesOf(std::string_view path, std::string_view pathHex);
// A gone image of the path's bytes, as a report gives it: with its hex where it is not UTF-8.
ReportGone goneImage(std::string_view pathBytes, Verdict verdictBefore);
// An unseen image as a report gives it.
ReportUnseen unseenImage(const UnseenImage& image);

// The images of the reports read, joined as one check: a path seen by two
// of them is refused, naming both (the reports, as `sources` names those
// whose images end before each of `sourceEnds`); one seen, or gone, by one
// and carried unseen by another is seen, or gone. Empty, or why they cannot be joined.
std::string joinSeen(CheckCollection& collection, const std::vector<std::size_t>& sourceEnds,
                     const std::vector<std::string>& sources);

struct ReportReading {
    std::string error;         // empty on success; else why it is not a check report ("line 3: not JSON: ...")
    bool readFailed = false;   // the error is the system's: the file could not be read
    bool endsMidLine = false;  // its last line has no line end: cut short
};

// Reads one saved report from `file` into `sink`; `source` names it in messages.
ReportReading readCheckReport(std::FILE* file, std::string_view source, CheckReportSink& sink);

// One line of a check report, handed to `sink`. An empty string on success,
// or why the line is not one.
std::string takeCheckLine(std::string_view line, std::string_view source, CheckReportSink& sink);

}  // namespace disklens
