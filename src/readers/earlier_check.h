// The images of an earlier check, read from its saved --check --digest
// --json report (or the reports of its parts, joined: seen, or gone, beats
// unseen), and what became of
// each since: the comparison behind --against. It keeps only what the
// comparison needs (each image's path bytes, verdict, digests and when it
// was last seen) in sorted indices by path and by the file's SHA-256, so
// that memory follows the earlier report's images; it holds facts, which
// the writers of the check's report word.
#pragma once

#include "common/verdict_facts.h"
#include "model/verdict.h"
#include "readers/check_reports.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

// One image of the earlier check: seen by it, or carried forward unseen.
struct EarlierImage {
    ImageDigests digests{};  // when hasDigests
    const char* pathBytes = nullptr;
    std::uint64_t digestVersion = 1;
    std::uint32_t pathLength = 0;
    std::uint32_t part = 0;      // the check that saw or carried it
    std::uint32_t lastSeen = 0;  // when it was last seen, an index of EarlierCheck's times
    Verdict verdict = Verdict::ok;
    bool hasDigests = false;  // it was read whole
    bool carried = false;     // unseen by its check, and carried forward
    bool dropped = false;     // its path is another image's of the joined parts
    bool present = false;     // a path of this check
    bool absent = false;      // this check shows that its path is not there
    bool seen = false;        // compared with this check's image of its path
    bool claimed = false;     // the file that moved to a path of this check

    std::string_view path() const { return {pathBytes, pathLength}; }
    const ImageDigests* digestsIfAny() const { return hasDigests ? &digests : nullptr; }
};

// An image as this check finds it.
struct ImageNow {
    std::string_view path;  // its exact bytes
    Verdict verdict = Verdict::ok;
    const ImageDigests* digests = nullptr;  // when it was read whole
    std::uint64_t digestVersion = 1;
};

class EarlierCheck final : public CheckReportSink {
public:
    EarlierCheck() = default;
    ~EarlierCheck() = default;
    EarlierCheck(const EarlierCheck&) = delete;
    EarlierCheck& operator=(const EarlierCheck&) = delete;

    // A report without digests, or of --quiet, which leaves images out, is refused.
    std::string take(ReportImage&& image) override;
    std::string take(ReportPart&& part) override;
    std::string take(ReportGone&& gone) override;
    std::string take(ReportUnseen&& unseen) override;
    void unclosed(std::string_view source) override;
    // The reports read that ended without their check_summary.
    std::size_t unclosedReports() const { return unclosedSources_.size(); }

    // Once every report is read: the parts joined and indexed, or why they
    // cannot be compared with.
    std::string index();

    // Every path of this check, before any image is compared: the earlier
    // images whose paths are not among them are gone, moved or unseen.
    void markPresent(std::string_view path);
    // Then, for each earlier image not present, whether the check shows that
    // its path is not there: only those are gone, or may have moved.
    void markAbsent(const std::function<bool(std::string_view path)>& shownAbsent);

    // What became of `now`, in the order of the report: a move claims the
    // earliest image of its file whose path is shown absent, which no other
    // image can then claim.
    ImageChange compare(const ImageNow& now);

    // An earlier digest was of another version than the one it was compared with.
    bool bySha256Alone() const { return bySha256Alone_; }

    // The images absent and not claimed, in the earlier report's order:
    // none when `interrupted`, as those not yet checked may have moved.
    std::vector<const EarlierImage*> gone(bool interrupted) const;
    // Every other image not seen, in the earlier report's order.
    void forEachUnseen(bool interrupted, const std::function<void(const EarlierImage&)>& take) const;
    // "2027-01-03T02:00:00Z": when `image` was last seen; empty where its report did not say.
    std::string_view lastSeenOf(const EarlierImage& image) const { return times_[image.lastSeen]; }

    // The earlier images, the joined parts' duplicates left out, and those matched now by path or by file.
    std::size_t size() const { return images_.size() - dropped_; }
    std::size_t matched() const { return matched_; }

    // The checks the report holds, as their summaries tell them, for the page to say since which.
    const std::vector<ReportPart>& parts() const { return parts_; }
    // The folder every earlier image lies in ("/archive/disks/"), or empty.
    std::string folder() const;

private:
    ChangeKind bytesChange(const EarlierImage& before, const ImageNow& now);
    const char* keptPath(std::string_view path);
    std::uint32_t timeIndex(std::string_view time);
    std::string partName(std::uint32_t part) const;
    std::string joinDuplicates();
    void indexFiles();
    bool isGone(const EarlierImage& image, bool interrupted) const;

    // Images are never moved once taken, and their paths lie in blocks that are never moved either.
    std::deque<EarlierImage> images_;
    std::vector<std::unique_ptr<char[]>> pathBlocks_;
    std::size_t pathBlockUsed_ = 0;
    std::size_t pathBlockSize_ = 0;
    // The times images were last seen, each once: one for each night, and none where a report did not say.
    std::vector<std::string> times_{std::string()};
    std::map<std::string, std::uint32_t, std::less<>> timeIndices_{{std::string(), 0}};
    // The checks read, each by its report and its place there.
    struct PartName {
        std::uint32_t source;
        std::uint32_t ordinal;
    };
    std::vector<PartName> partNames_;
    std::vector<std::string> sources_;
    std::vector<std::uint32_t> checksOfSource_;
    std::size_t partFirst_ = 0;  // the first image of the part being read
    std::vector<std::string> unclosedSources_;
    std::vector<std::string> gonePaths_;  // of the parts read, until they are joined
    // The images by path, and by sha256 with those of one file in the report's order.
    std::vector<std::uint32_t> byPath_;
    std::vector<std::uint32_t> byFile_;
    // At the first image of each file in byFile_: where its images that may still have moved begin.
    std::vector<std::uint32_t> fileUnclaimed_;
    std::size_t dropped_ = 0;
    std::size_t matched_ = 0;
    bool bySha256Alone_ = false;
    std::vector<ReportPart> parts_;
};

// The digest of 64 lower-case hex digits, or nothing.
std::optional<Sha256Digest> digestOfHex(std::string_view hex);

}  // namespace disklens
