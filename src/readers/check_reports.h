// Saved --check --json reports read back: an image for each verdict object,
// a part for each summary and the images an earlier check had that are gone,
// however many reports are joined, handed to a sink that keeps what it needs
// (the collection of the report page, the earlier check of --against). Only
// that is kept, so that memory follows the images and not the size of their
// objects.
#pragma once

#include "common/profile_facts.h"
#include "model/verdict.h"
#include "writers/check/check_report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A rule of its profile that an image breaks, as the page shows it.
struct ReportBrokenRule {
    ProfileRule rule = ProfileRule::cylinders;
    std::string expected;
    std::string found;
    std::string words;  // as the --check line says it: "cylinders 0-83, expected 0-79"
    std::uint64_t trackCount = 0;
    std::string tracks;  // as runs, and how many more there are than listed
};

// How the image fared by the profile it was judged by.
struct ReportProfile {
    std::string name;
    ProfileOutcome outcome = ProfileOutcome::notJudged;
    std::vector<ReportBrokenRule> broken;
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
    std::optional<TrackGrid> trackGrid;  // its track_states
    std::string contentDigest;           // hex, with --digest
    std::string fileDigest;
    std::uint64_t digestVersion = 1;  // of contentDigest's form; 1 where the report does not say
    // With --against: what became of it since the earlier check.
    std::optional<ChangeKind> change;
    std::string movedFrom;  // moved: the earlier path, as the report gives it
    std::optional<Verdict> verdictBefore;
    std::uint64_t problemCount = 0;       // every problem found, also those not listed
    std::vector<ReportFinding> findings;  // damage, then notes
    std::vector<ReportProblem> problems;
    std::optional<ReportProfile> profile;      // with --profile
    std::optional<ProfileFacts> profileFacts;  // read only for a sink that judges them (wantsProfileFacts)
};

// A summary's profile: its name and version, and how many images passed, broke it or were not judged.
struct ReportProfileTally {
    std::string name;
    std::uint64_t version = 0;
    ProfileTally tally;
};

// One check, as its summary tells it.
struct ReportPart {
    std::string source;                       // the report it was read from, as named; "-" for standard input
    std::array<std::uint64_t, 4> verdicts{};  // by Verdict
    bool interrupted = false;
    std::uint64_t imagesTotal = 0;  // with interrupted: the images there were to check
    bool began = true;              // false: interrupted before the check began, with no images_total
    bool strict = false;
    int status = 0;
    std::string version;  // of the tool that checked, when the summary says
    std::string started;
    std::optional<std::uint64_t> milliseconds;
    std::vector<std::string> options;           // as a command line gives them: "--digest", "--jobs 8"
    bool optionsGiven = false;                  // the summary has its options: a report of version 0.5 on
    bool digest = false;                        // --digest: every image read whole has its digests
    bool quiet = false;                         // --quiet: the OK and NOTES images are left out
    std::optional<ChangeTally> changes;         // --against: the counts since the earlier check
    std::optional<ReportProfileTally> profile;  // --profile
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
    // The images are to hold the profile facts their objects give, for the sink to judge.
    virtual bool wantsProfileFacts() const { return false; }
    // The bytes of the image's text that the sink holds already, shared with images before it.
    virtual std::uint64_t textHeldAlready(const ReportImage& /*image*/) const { return 0; }

protected:
    ~CheckReportSink() = default;
};

// Where a text lies in a collection's store, in eight bytes: a text is part
// of one line, and a line is shorter than 16 MiB.
struct StoredText {
    std::uint64_t at : 40 = 0;
    std::uint64_t length : 24 = 0;
};

// One image as the page keeps it: its texts in the collection's store and
// tables, its digests as bytes, so that a million images fit in a few
// hundred megabytes.
struct PageImage {
    StoredText path;  // as the report gives it
    StoredText pathHex;
    StoredText details;  // its findings and problems, packed (CheckCollection::findingsOf, problemsOf)
    StoredText movedFrom;
    std::optional<std::uint64_t> size;
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::uint64_t problemCount = 0;
    std::optional<ImageDigests> digests;
    std::uint32_t detail = 0;   // among the collection's texts
    std::int32_t grid = -1;     // among its grids; -1 for none
    std::int32_t ruleSet = -1;  // the rules of its profile it breaks, among the collection's sets; -1 for none
    std::uint32_t digestVersion = 1;
    Verdict verdict = Verdict::ok;
    bool folder = false;  // a folder that could not be read, not an image
    ProfileOutcome profile = ProfileOutcome::none;
    std::optional<ChangeKind> change;
    std::optional<Verdict> verdictBefore;
};

struct PageFinding {
    std::string_view name;
    bool damage = false;
    std::string_view message;
    std::uint64_t count = 0;
    std::string_view tracks;
};

struct PageProblem {
    std::string_view name;
    std::uint64_t position = 0;
    std::string_view message;
    std::string_view track;
};

// The reports as the page shows them, and only that.
class CheckCollection final : public CheckReportSink {
public:
    CheckCollection() = default;
    ~CheckCollection() = default;
    CheckCollection(const CheckCollection&) = delete;
    CheckCollection& operator=(const CheckCollection&) = delete;

    std::deque<PageImage> images;  // in the order of the reports, joined; a deque, which grows without a copy
    std::vector<ReportPart> parts;
    std::vector<ReportGone> gone;
    std::vector<ReportUnseen> unseen;
    std::vector<std::string> unclosedReports;
    bool bySha256Alone = false;  // compared by --report --against with digests of another version
    // Compared with an earlier check by this run: its checks, and the folder of its images.
    std::vector<ReportPart> earlierParts;
    std::string earlierFolder;
    // --report --profile: the profile every image is judged by again, from its saved facts.
    const Profile* judgeBy = nullptr;
    std::vector<std::string> profileNames;  // of the profiles the images were judged by, each once

    std::string take(ReportImage&& image) override;
    std::string take(ReportPart&& part) override;
    std::string take(ReportGone&& goneImage) override;
    std::string take(ReportUnseen&& unseenImage) override;
    void unclosed(std::string_view source) override;
    bool wantsProfileFacts() const override { return judgeBy != nullptr; }
    std::uint64_t textHeldAlready(const ReportImage& image) const override;

    // Every report was closed by its summary and no check was interrupted:
    // an image not among the images is none of the checks'.
    bool whole() const;

    std::string_view text(StoredText stored) const
    {
        return {store_.data() + stored.at, static_cast<std::size_t>(stored.length)};
    }
    // The texts that images share (their details), each once.
    const std::string& textAt(std::uint32_t index) const { return texts_[index]; }
    std::size_t textCount() const { return texts_.size(); }
    const TrackGrid& gridAt(std::int32_t index) const { return grids_[static_cast<std::size_t>(index)]; }
    std::size_t gridCount() const { return grids_.size(); }

    std::string pathBytes(const PageImage& image) const;
    std::vector<PageFinding> findingsOf(const PageImage& image) const;
    std::vector<PageProblem> problemsOf(const PageImage& image) const;
    // The rules that images break, each once, and the sets of them that images break, each once.
    const ReportBrokenRule& brokenRuleAt(std::uint32_t index) const { return brokenRules_[index]; }
    std::size_t brokenRuleCount() const { return brokenRules_.size(); }
    const std::vector<std::uint32_t>& ruleSetAt(std::int32_t index) const
    {
        return ruleSets_[static_cast<std::size_t>(index)];
    }
    std::size_t ruleSetCount() const { return ruleSets_.size(); }
    std::vector<const ReportBrokenRule*> brokenRulesOf(const PageImage& image) const;
    // What became of the image since an earlier check.
    void setChange(PageImage& image, const ImageChange& change);

private:
    StoredText stored(std::string_view text);
    std::uint32_t textIndex(std::string text);
    std::int32_t gridIndex(TrackGrid&& grid);
    std::int32_t ruleSetIndex(std::vector<ReportBrokenRule>&& broken);

    std::string store_;
    std::deque<std::string> texts_;  // a deque, so that the map's views stay where they point
    std::unordered_map<std::string_view, std::uint32_t> textIndices_;
    std::vector<TrackGrid> grids_;
    std::unordered_map<std::string, std::int32_t> gridIndices_;
    std::vector<ReportBrokenRule> brokenRules_;
    std::unordered_map<std::string, std::uint32_t> brokenRuleIndices_;
    std::vector<std::vector<std::uint32_t>> ruleSets_;
    std::unordered_map<std::string, std::int32_t> ruleSetIndices_;
};

// "2027-01-04T02:00:00Z", as a summary's started and an unseen image's last_seen give a time.
bool isUtcTime(std::string_view text);

// The image of one verdict object, or none when the line is not one.
std::optional<ReportImage> imageOfLine(std::string_view line);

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
    bool stopped = false;      // `stop` said so before the end: what was read is not the whole report
    bool endsMidLine = false;  // its last line has no line end: cut short
};

// Reads one saved report from `file` into `sink`; `source` names it in
// messages. `stop`, when given, is asked before each piece read (a MiB), so
// that a run interrupted while it reads a large report need not read on.
ReportReading readCheckReport(std::FILE* file, std::string_view source, CheckReportSink& sink,
                              const std::function<bool()>& stop = {});

// One line of a check report, handed to `sink`. An empty string on success,
// or why the line is not one.
std::string takeCheckLine(std::string_view line, std::string_view source, CheckReportSink& sink);

}  // namespace disklens
