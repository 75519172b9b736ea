#include "common/format.h"
#include "common/printable.h"
#include "driver/collection.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/file_identity.h"
#include "driver/image_files.h"
#include "listeners/check/check_report.h"
#include "listeners/check/verdict.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace disklens {
namespace {

// Scripts rely on these: keep them stable.
constexpr int statusAllSound = 0;
constexpr int statusReportNotWritten = 2;
constexpr int statusDamaged = 3;
constexpr int statusUnreadable = 4;

struct Checked {
    Verdict verdict;
    std::string report;  // its line or JSON object
    std::uint64_t bytes;
};

ImageVerdict unreadable(int error)
{
    ImageVerdict verdict;
    verdict.verdict = Verdict::unreadable;
    verdict.reason = std::generic_category().message(error);  // strerror is not for threads
    return verdict;
}

// Reads the image whole, as -d -i do, and judges it; `cancel` stops the reading.
ImageVerdict judge(const CollectionEntry& entry, const std::atomic<bool>& cancel)
{
    if (entry.error) {
        ImageVerdict verdict;
        verdict.verdict = Verdict::unreadable;
        verdict.reason = *entry.error;
        return verdict;
    }
    const FileHandle file = openImage(entry.path.c_str());
    if (!file)
        return unreadable(errno);
    VerdictListener listener(&cancel);
    // Read as -d -i read it, and to the end, for records hidden behind a zero byte.
    Run run{listener, {true, true, false, true}};
    ImageInput input = fileInput(file.get());
    runListing(input, entry.path, run);
    if (input.failed)
        return unreadable(input.error);
    return listener.verdict();
}

Checked check(const CollectionEntry& entry, bool json, const std::atomic<bool>& cancel)
{
    const ImageVerdict verdict = judge(entry, cancel);
    std::string report;
    Output out = memoryOutput(report, 1024);
    if (json)
        writeVerdictJson(out, entry.path, verdict);
    else
        writeVerdictLine(out, entry.path, verdict);
    flushOutput(out);
    return {verdict.verdict, std::move(report), verdict.size.value_or(0)};
}

bool isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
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

int checkCollection(const Command& command, std::FILE* standardOutput, std::FILE* standardError)
{
    const std::vector<CollectionEntry> entries = collectImages(command.paths);
    const std::size_t total = entries.size();
    if (writesIntoAnImage(entries, standardError))
        return statusReportNotWritten;  // and no word can be said there
    if (writesIntoAnImage(entries, standardOutput)) {
        Output diagnostics = fileOutput(standardError, 256);
        print<"Could not write to standard output: it is one of the images\n">(diagnostics);
        flushOutput(diagnostics);
        return statusReportNotWritten;
    }

    // Images are judged in parallel and reported in order: each result waits
    // in its slot until those before it have been written. A job looks no
    // further ahead than a few images a job, so that memory follows the jobs.
    const unsigned jobs = jobsFor(command, total);
    const std::size_t lookAhead = 4 * std::size_t{jobs};
    std::vector<std::optional<Checked>> slots(total);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t written = 0;
    std::atomic<std::size_t> nextImage{0};
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (std::size_t index = nextImage++; index < total; index = nextImage++) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || index < written + lookAhead; });
            }
            if (stop)
                return;
            Checked checked = check(entries[index], command.json, stop);
            const std::lock_guard<std::mutex> guard(lock);
            slots[index] = std::move(checked);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned job = 0; job < jobs; ++job)
        workers.emplace_back(work);

    Output report = fileOutput(standardOutput);
    const bool reportOnTerminal = isTerminal(standardOutput);
    std::optional<Progress> progress;
    if (!command.quiet && isTerminal(standardError))
        progress.emplace(standardError, total);
    CheckTally tally;
    std::uint64_t bytes = 0;
    for (std::size_t index = 0; index < total && !report.failed; ++index) {
        Checked checked;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return slots[index].has_value(); });
            checked = std::move(*slots[index]);
            slots[index].reset();
            written = index + 1;
            changed.notify_all();
        }
        ++tally.verdicts[static_cast<std::size_t>(checked.verdict)];
        bytes += checked.bytes;
        const bool shown = !command.quiet || checked.verdict == Verdict::damaged ||
                           checked.verdict == Verdict::unreadable ||
                           (command.strict && checked.verdict == Verdict::notes);
        if (shown) {
            if (progress && reportOnTerminal)
                progress->clear();
            writeText(report, checked.report);
            if (reportOnTerminal)
                flushOutput(report);
        }
        if (progress)
            progress->update(index + 1, bytes, tally);
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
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
        Output diagnostics = fileOutput(standardError, 256);
        print<"Could not write to standard output\n">(diagnostics);
        flushOutput(diagnostics);
        return statusReportNotWritten;
    }
    return status;
}

}  // namespace disklens
