// The images of an earlier check, read from its saved --check --digest
// --json report, and what became of each since: the comparison behind
// --against. It keeps only what the comparison needs (each image's path
// bytes, verdict and digests) with a map by path and one by the file's
// SHA-256, so that memory follows the earlier report's images; it holds
// facts, which the writers of the check's report word.
#pragma once

#include "common/verdict_facts.h"
#include "model/verdict.h"
#include "readers/check_reports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace disklens {

// One image of the earlier check.
struct EarlierImage {
    std::string path;  // its exact bytes
    Verdict verdict = Verdict::ok;
    std::optional<ImageDigests> digests;  // when it was read whole
    std::uint64_t digestVersion = 1;
    bool present = false;            // a path of this check
    bool claimed = false;            // the file that moved to a path of this check
    std::uint32_t nextSameFile = 0;  // the next image of the same sha256, plus one; 0 for none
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
    void unclosed(std::string_view source) override;

    // Once the report is read: the maps made, or why the report cannot be compared with.
    std::string index();

    // Every path of this check, before any image is compared: the earlier
    // images whose paths are not among them are gone, or moved.
    void markPresent(std::string_view path);

    // What became of `now`, in the order of the report: a move claims the
    // earliest image of its file whose path is gone, which no other image
    // can then claim.
    ImageChange compare(const ImageNow& now);

    // An earlier digest was of another version than the one it was compared with.
    bool bySha256Alone() const { return bySha256Alone_; }

    // The images neither present nor claimed, in the earlier report's order.
    std::vector<const EarlierImage*> gone() const;

    std::size_t size() const { return images_.size(); }

    // The checks the report holds, as their summaries tell them, for the page to say since which.
    const std::vector<ReportPart>& parts() const { return parts_; }
    // The folder every earlier image lies in ("/archive/disks/"), or empty.
    std::string folder() const;

private:
    ChangeKind bytesChange(const EarlierImage& before, const ImageNow& now);

    std::vector<EarlierImage> images_;
    std::unordered_map<std::string_view, std::uint32_t> byPath_;
    // The images of one file, in the report's order through nextSameFile.
    struct FileImages {
        std::uint32_t last;
        std::uint32_t unclaimed;  // plus one: the first that may still have moved; those before it cannot
    };
    std::unordered_map<std::string_view, FileImages> byFile_;  // by sha256
    bool bySha256Alone_ = false;
    std::vector<ReportPart> parts_;
};

// The digest of 64 lower-case hex digits, or nothing.
std::optional<Sha256Digest> digestOfHex(std::string_view hex);

}  // namespace disklens
