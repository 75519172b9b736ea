#include "common/format.h"
#include "driver/collection.h"
#include "driver/content_reading.h"
#include "driver/driver.h"
#include "driver/file_identity.h"
#include "driver/image_files.h"
#include "driver/modes.h"
#include "driver/ordered_runner.h"
#include "listeners/check/check.h"
#include "listeners/model/disk_model.h"
#include "platform/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace disklens {
namespace {

ImageVerdict unreadable(int error)
{
    return unreadableVerdict(std::generic_category().message(error));  // strerror is not for threads
}

// Reads the image whole into the disk model, whose verdict it is, with its
// digests when asked for; `cancel` stops the reading.
ImageVerdict judge(const CollectionEntry& entry, bool digest, const std::atomic<bool>& cancel)
{
    if (entry.error)
        return unreadableVerdict(*entry.error);
    const FileHandle file = openImage(entry.path.c_str());
    if (!file)
        return unreadable(errno);
    DiskModel model(&cancel);
    ImageInput input = fileInput(file.get());
    std::optional<ImageDigests> digests;
    if (digest)
        digests = readWithDigests(input, entry.path, model);
    else
        runListing(input, entry.path, model);
    if (input.failed)
        return unreadable(input.error);
    ImageVerdict verdict = model.disk().verdict;
    verdict.digests = digests;
    return verdict;
}

JobResult check(const CollectionEntry& entry, bool json, bool digest, const std::atomic<bool>& cancel)
{
    const ImageVerdict verdict = judge(entry, digest, cancel);
    std::string report;
    Output out = memoryOutput(report, 1024);
    if (json)
        writeVerdictJson(out, entry.path, verdict);
    else
        writeVerdictLine(out, entry.path, verdict);
    flushOutput(out);
    return {std::move(report), static_cast<std::size_t>(verdict.verdict), verdict.size.value_or(0)};
}

// The one-line counter on a terminal, redrawn in place at most ten times a second.
class Progress {
public:
    Progress(std::FILE* terminal, std::uint64_t total) : out_(fileOutput(terminal, 256)), total_(total) {}

    void update(std::uint64_t done, std::uint64_t bytes, const CheckTally& tally)
    {
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ != 0 && now - lastDrawn_ < std::chrono::milliseconds(100))
            return;
        lastDrawn_ = now;
        std::string line;
        Output text = memoryOutput(line, 256);
        writeProgress(text, done, total_, bytes, tally);
        flushOutput(text);
        print<"\r%s%s">(out_, std::string_view(line),
                        std::string_view(blanks).substr(0, drawn_ > line.size() ? drawn_ - line.size() : 0));
        drawn_ = line.size();
        flushOutput(out_);
    }

    void clear()
    {
        if (drawn_ == 0)
            return;
        print<"\r%s\r">(out_, std::string_view(blanks).substr(0, drawn_));
        flushOutput(out_);
        drawn_ = 0;
    }

private:
    static constexpr std::string_view blanks = "                                                                    "
                                               "                                                            ";
    Output out_;
    std::uint64_t total_;
    std::size_t drawn_ = 0;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

unsigned jobsFor(const Command& command, std::size_t images)
{
    unsigned jobs = command.jobs != 0 ? command.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(images, 1)));
}

// The report must never go into one of the images it reports on.
bool writesIntoAnImage(const std::vector<CollectionEntry>& entries, std::FILE* stream)
{
    return isRegularFile(stream) && std::any_of(entries.begin(), entries.end(), [&](const CollectionEntry& entry) {
               return !entry.error && isSameFile(entry.path.c_str(), stream);
           });
}

}  // namespace

int checkCollection(const Command& command, const StandardStreams& streams)
{
    const std::vector<CollectionEntry> entries = collectImages(command.paths);
    const std::size_t total = entries.size();
    if (writesIntoAnImage(entries, streams.error))
        return statusReportNotWritten;  // and no word can be said there
    if (writesIntoAnImage(entries, streams.output)) {
        print<"Could not write to standard output: it is one of the images\n">(streams.diagnostics);
        return statusReportNotWritten;
    }
    if (!standardStreamsSpareImages(nullptr, true, streams.output, streams.error, streams.diagnostics))
        return statusReportNotWritten;

    Output report = fileOutput(streams.output);
    const bool reportOnTerminal = isTerminal(streams.output);
    std::optional<Progress> progress;
    if (!command.quiet && isTerminal(streams.error))
        progress.emplace(streams.error, total);
    CheckTally tally;
    std::uint64_t bytes = 0;
    runInOrder(
        total, jobsFor(command, total),
        [&](std::size_t index, const std::atomic<bool>& stop) {
            return check(entries[index], command.json, command.digest, stop);
        },
        [&](std::size_t index, JobResult& checked) {
            const auto verdict = static_cast<Verdict>(checked.verdict);
            ++tally.verdicts[checked.verdict];
            bytes += checked.bytes;
            const bool shown = !command.quiet || verdict == Verdict::damaged || verdict == Verdict::unreadable ||
                               (command.strict && verdict == Verdict::notes);
            if (shown) {
                if (progress && reportOnTerminal)
                    progress->clear();
                writeText(report, checked.report);
                if (reportOnTerminal)
                    flushOutput(report);
            }
            if (progress)
                progress->update(index + 1, bytes, tally);
            return !report.failed;
        });
    if (progress)
        progress->clear();

    const auto count = [&](Verdict verdict) { return tally.verdicts[static_cast<std::size_t>(verdict)]; };
    int status = statusAllSound;
    if (count(Verdict::unreadable) > 0)
        status = statusUnreadable;
    else if (count(Verdict::damaged) > 0 || (command.strict && count(Verdict::notes) > 0))
        status = statusDamaged;
    if (command.json)
        writeCheckSummaryJson(report, tally, command.strict, status);
    else
        writeClosingLine(report, tally);
    if (!flushOutput(report) || tally.images() != total) {
        print<"Could not write to standard output\n">(streams.diagnostics);
        return statusReportNotWritten;
    }
    return status;
}

}  // namespace disklens
