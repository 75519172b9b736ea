// The report of a collection check: one line (or JSON object) per image,
// starting with its verdict, then one closing line (or summary object).
#pragma once

#include "common/output.h"
#include "model/verdict.h"
#include "writers/check/profile_report.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

// "VERDICT path (detail)\n", with --digest " content_digest=HEX sha256=HEX" before its end.
void writeVerdictLine(Output& out, std::string_view path, const ImageVerdict& verdict);
// The same line in two parts, for --against to put the image's change between them:
// "VERDICT path (detail)", then the rest.
void writeVerdictLineStart(Output& out, std::string_view path, const ImageVerdict& verdict);
void writeVerdictLineEnd(Output& out, const ImageVerdict& verdict);
// " [content changed; was OK]", " [moved from old/a.vqd]", " [new]"; nothing for an image unchanged in every way.
void writeChangeWords(Output& out, const ImageChange& change);
// What a verdict's detail says, in words, read back from a saved report's messages.
struct VerdictDetail {
    Verdict verdict = Verdict::ok;
    Geometry geometry;
    std::uint64_t problemCount = 0;
    std::uint64_t firstProblemAt = 0;  // when problemCount is not 0
    std::string firstProblem{};
    std::vector<std::string> damage{};  // each rule broken
    std::vector<std::string> notes{};
    std::string reason{};  // UNREADABLE: why
};

// The detail alone: the geometry, the notes, the problems and rules broken, or the reason.
void writeVerdictDetail(Output& out, const VerdictDetail& detail);
void writeVerdictDetail(Output& out, const ImageVerdict& verdict);

// {"type":"verdict",...}\n
void writeVerdictJson(Output& out, std::string_view path, const ImageVerdict& verdict);
// The same object in two parts, for --against to put the image's change between them:
// its type, path and verdict, then the rest.
void writeVerdictJsonStart(Output& out, std::string_view path, const ImageVerdict& verdict);
void writeVerdictJsonEnd(Output& out, const ImageVerdict& verdict);
// ,"change":"moved","moved_from":"...","verdict_before":"ok"
void writeChangeJson(Output& out, const ImageChange& change);

// --against: "GONE path\n", or {"type":"gone",...}\n, for an image of the earlier check found nowhere.
void writeGoneLine(Output& out, std::string_view path);
void writeGoneJson(Output& out, std::string_view path, Verdict verdictBefore);

// --against: an image of the earlier check that this check did not see, with the facts the next check compares with.
struct UnseenImage {
    std::string_view path;  // its exact bytes
    Verdict verdictBefore = Verdict::ok;
    const ImageDigests* digests = nullptr;  // when it was read whole
    std::uint64_t digestVersion = 1;
    std::string_view lastSeen;  // empty when not known
};
// {"type":"unseen",...}\n
void writeUnseenJson(Output& out, const UnseenImage& image);

struct CheckTally {
    std::array<std::uint64_t, 4> verdicts{};  // by Verdict
    std::uint64_t& of(Verdict verdict) { return verdicts[static_cast<std::size_t>(verdict)]; }
    std::uint64_t of(Verdict verdict) const { return verdicts[static_cast<std::size_t>(verdict)]; }
    std::uint64_t images() const { return verdicts[0] + verdicts[1] + verdicts[2] + verdicts[3]; }
};

// --against: what became of the images since the earlier check.
struct ChangeTally {
    std::array<std::uint64_t, 5> changes{};  // by ChangeKind
    // The earlier check's images found nowhere; nothing when the check was
    // interrupted, as those not yet checked may have moved there.
    std::optional<std::uint64_t> gone{};
    // The earlier check's images not seen: their folder could not be read, the
    // check was interrupted or given other paths. They are carried forward.
    std::uint64_t unseen = 0;
    // When the unseen image seen longest ago was last seen, "2027-01-02T02:00:00Z"; zero bytes when not
    // known. Held in place, not as a string, so that the tally stays a plain value.
    std::array<char, 20> oldestLastSeen{};
    std::uint64_t earlierImages = 0;
    std::uint64_t matched = 0;   // of the earlier images, by path or by file
    bool fewMatched = false;     // none or under a tenth matched: of another collection, or paths spelled otherwise
    bool bySha256Alone = false;  // an earlier digest was of another version: content compared by sha256 alone
    std::uint64_t& of(ChangeKind kind) { return changes[static_cast<std::size_t>(kind)]; }
    std::uint64_t of(ChangeKind kind) const { return changes[static_cast<std::size_t>(kind)]; }
    std::string_view oldestLastSeenText() const
    {
        return oldestLastSeen[0] == '\0' ? std::string_view()
                                         : std::string_view(oldestLastSeen.data(), oldestLastSeen.size());
    }
    // Keeps `time` when it is a time older than the oldest kept.
    void noteLastSeen(std::string_view time)
    {
        if (time.size() == oldestLastSeen.size() && (oldestLastSeenText().empty() || time < oldestLastSeenText()))
            std::copy(time.begin(), time.end(), oldestLastSeen.begin());
    }
    // The earlier check's files whose bytes are not there now: status 5.
    bool bytesLost() const
    {
        return gone.value_or(0) + of(ChangeKind::contentChanged) + of(ChangeKind::containerChanged) != 0;
    }
};

// The options of a check that change what it reports, for its summary.
struct CheckOptions {
    bool digest = false;
    bool quiet = false;
    bool filesFrom = false;
    unsigned jobs = 0;
    bool against = false;
};

// --profile: the profile, and how many images passed, broke it or were not judged.
struct ProfileCounts {
    const Profile* profile = nullptr;
    ProfileTally tally{};
};

// How a check ended, for its closing line and summary.
struct CheckEnding {
    bool strict = false;       // NOTES counted as damage
    bool interrupted = false;  // stopped by a signal before every image was checked
    std::uint64_t total = 0;   // the images there were to check
    int status = 0;
    // For the summary alone: when the check started, how long it took.
    std::chrono::system_clock::time_point started{};
    std::uint64_t milliseconds = 0;
    CheckOptions options{};
    std::optional<std::uint64_t> leftOutOfManifest{};  // --manifest: the images checked that it has no line for
    std::optional<ChangeTally> changes{};              // --against
    std::optional<ProfileCounts> profile{};            // --profile
    bool began = true;  // false: interrupted before any image, while the paths were gathered
};

// The time `moment` in UTC, to the second: "2026-05-01T09:30:00Z".
std::string utcTimeOf(std::chrono::system_clock::time_point moment);

// "3 images checked: 1 OK, 1 NOTES, 1 DAMAGED, 0 UNREADABLE\n", or "Interrupted after 3 of 10 images: ...",
// or "Interrupted before the check began\n" (in JSON, "interrupted" and no "images_total");
// with --strict, "DAMAGED (+1 NOTES counted as damage)"; with --manifest, "...; 1 left out of the manifest";
// with --against, "...; since the earlier check: 5 unchanged, 2 changed, 1 moved, 1 new, 1 gone".
void writeClosingLine(Output& out, const CheckTally& tally, const CheckEnding& ending);
void writeCheckSummaryJson(Output& out, const CheckTally& tally, const CheckEnding& ending);

struct ProgressFacts {
    std::uint64_t done = 0;  // images reported
    std::uint64_t total = 0;
    std::uint64_t bytesDone = 0;  // of the regular files, whose sizes the walk knows
    std::uint64_t bytesTotal = 0;
    std::optional<std::uint64_t> secondsLeft{};
    CheckTally tally{};
    std::string_view reading{};  // the oldest image still being read, if any
    std::size_t width = 80;      // columns the line may fill
};

// "12/1000 images, 2% done, 0:41 left: 10 OK, 1 NOTES, 1 DAMAGED, 0 UNREADABLE; disks/b.vqd", for the
// progress line: the share is of the bytes, and the path is made printable and, to fit in `width` less
// one column, shortened in its middle ("disks/a...b.vqd") while the counts give way to it. Returns the
// columns it takes.
std::size_t writeProgress(Output& out, const ProgressFacts& facts);

}  // namespace disklens
