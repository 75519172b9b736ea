#include "common/block_budget.h"
#include "common/format.h"
#include "common/printable.h"
#include "driver/collection.h"
#include "driver/content_reading.h"
#include "driver/driver.h"
#include "driver/image_files.h"
#include "driver/modes.h"
#include "driver/ordered_runner.h"
#include "driver/output_file.h"
#include "driver/path_identity.h"
#include "driver/path_list.h"
#include "driver/progress_line.h"
#include "listeners/model/disk_model.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "reports/check/check.h"
#include "reports/html/check_reports.h"
#include "reports/html/report_page.h"
#include "reports/pictures/track_grid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace disklens {
namespace {

// Reads the image whole into the disk model, whose verdict it is, with its
// digests when asked for; `cancel` stops the reading.
ImageVerdict judge(const CollectionEntry& entry, bool digest, const std::atomic<bool>& cancel, BlockBudget& budget)
{
    if (entry.error)
        return unreadableVerdict(*entry.error);
    const FileHandle file = openImage(entry.path.c_str());
    if (!file)
        return unreadableVerdict({UnreadableKind::systemError, std::error_code(errno, std::generic_category())});
    DiskModel model(&cancel);
    ImageInput input = fileInput(file.get());
    input.budget = &budget;
    std::optional<ImageDigests> digests;
    if (digest)
        digests = readWithDigests(input, entry.path, model);
    else
        runListing(input, entry.path, model);
    if (input.failed)
        return unreadableVerdict({UnreadableKind::systemError, std::error_code(input.error, std::generic_category())});
    ImageVerdict verdict = model.disk().verdict;
    verdict.digests = digests;
    verdict.trackGrid = trackGridOf(model.disk());
    return verdict;
}

std::string verdictJson(const CollectionEntry& entry, const ImageVerdict& verdict)
{
    std::string object;
    Output out = memoryOutput(object, 1024);
    writeVerdictJson(out, entry.path, verdict);
    flushOutput(out);
    return object;
}

// The HTML report is made from the JSON object of each image, as --report
// makes it from a saved report: the same page either way.
std::unique_ptr<ReportImage> pageImageOf(std::string_view object)
{
    CheckCollection one;
    if (!takeCheckLine(object, "", one).empty() || one.images.empty())
        return nullptr;  // never: the tool reads what it writes
    return std::make_unique<ReportImage>(std::move(one.images.front()));
}

JobResult check(const CollectionEntry& entry, const Command& command, const std::atomic<bool>& cancel,
                BlockBudget& budget, std::unique_ptr<ReportImage>* pageImage)
{
    const ImageVerdict verdict = judge(entry, command.digest, cancel, budget);
    std::string report;
    if (command.json) {
        report = verdictJson(entry, verdict);
    } else {
        Output out = memoryOutput(report, 1024);
        writeVerdictLine(out, entry.path, verdict);
        flushOutput(out);
    }
    if (pageImage != nullptr)
        *pageImage = pageImageOf(command.json ? report : verdictJson(entry, verdict));
    std::string manifestLine;
    if (command.manifestPath != nullptr && verdict.digests) {
        Output line = memoryOutput(manifestLine, 256);
        writeManifestLine(line, entry.path, verdict.digests->file);
        flushOutput(line);
    }
    return {std::move(report), static_cast<std::size_t>(verdict.verdict), std::move(manifestLine)};
}

// The manifest's file, opened before any image is read: never one of the
// images, nor a terminal, which the paths' bytes as they are must not reach.
FileHandle openManifest(const char* path, const std::vector<CollectionEntry>& entries, Output& diagnostics)
{
    const std::string shown = printablePath(path);
    std::error_code error;
    // A file that does not exist yet is none of them, however many there are.
    const bool exists = std::filesystem::exists(systemPath(path), error);
    if (exists && std::any_of(entries.begin(), entries.end(), [&](const CollectionEntry& entry) {
            return !entry.error && isSameFile(entry.path.c_str(), path);
        })) {
        print<"Could not open output file '%s': it is one of the images\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    FileHandle file = openOutputFile(nullptr, path, diagnostics, OutputKind::bytes);
    if (file && isTerminal(file.get())) {
        print<"Could not open output file '%s': it is a terminal\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    return file;
}

unsigned jobsAskedFor(const Command& command)
{
    return command.jobs != 0 ? command.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// The paths named, then those of the list: each path is held once, in its entry.
bool gatherEntries(const Command& command, std::vector<CollectionEntry>& entries, Output& diagnostics)
{
    for (const char* path : command.paths)
        collectImages(path, entries);
    if (command.filesFrom == nullptr)
        return true;
    const bool standardInput = std::string_view(command.filesFrom) == "-";
    // Read as bytes on every system: readPathList knows both line ends, and Windows' text mode would end at a Ctrl-Z.
    std::FILE* list = standardInput ? binaryStandardInput() : openFile(command.filesFrom, "rb");
    std::size_t listed = 0;
    const bool read =
        list != nullptr && readPathList(list, command.nullSeparated ? '\0' : '\n', [&](const std::string& path) {
            ++listed;
            collectImages(path, entries);
        });
    const int error = errno;
    if (list != nullptr && !standardInput)
        std::fclose(list);
    // An empty list, as a search of a disk that is not mounted gives, checks nothing: that is no success.
    if (read && listed == 0)
        entries.push_back({command.filesFrom, Unreadable{UnreadableKind::emptyList}, std::nullopt});
    if (read)
        return true;
    const std::string reason = std::generic_category().message(error);
    if (standardInput)
        print<"Could not read the list of files from standard input: %s\n">(diagnostics, std::string_view(reason));
    else
        print<"Could not read the list of files '%s': %s\n">(
            diagnostics, std::string_view(printablePath(command.filesFrom)), std::string_view(reason));
    return false;
}

// The report must never go into one of the images it reports on. Only
// regular files are looked at: opening a FIFO would wait for its writer.
bool writesIntoAnImage(const std::vector<CollectionEntry>& entries, std::FILE* stream)
{
    return isRegularFile(stream) && std::any_of(entries.begin(), entries.end(), [&](const CollectionEntry& entry) {
               return !entry.error && entry.size && isSameFile(entry.path.c_str(), stream);
           });
}

// The HTML report, opened before the check: never over an image, nor over one of the images checked.
FileHandle openPage(const Command& command, const std::vector<CollectionEntry>& entries, Output& diagnostics)
{
    for (const CollectionEntry& entry : entries)
        if (!entry.error && isSameFile(entry.path.c_str(), command.reportPath)) {
            print<"Could not open output file '%s': it is one of the images\n">(
                diagnostics, std::string_view(printablePath(command.reportPath)));
            return nullptr;
        }
    return openOutputFile(entries.empty() ? "" : entries.front().path.c_str(), command.reportPath, diagnostics,
                          OutputKind::bytes);
}

bool writePage(std::FILE* file, CheckCollection& collection, const CheckTally& tally, const CheckEnding& ending)
{
    std::string summary;
    Output text = memoryOutput(summary, 1024);
    writeCheckSummaryJson(text, tally, ending);
    flushOutput(text);
    summary.pop_back();  // its line end
    takeCheckLine(summary, "", collection);
    Output page = fileOutput(file);
    writeReportPage(page, collection);
    return flushOutput(page) && std::fflush(file) == 0;
}

int statusOf(const CheckTally& tally, bool strict)
{
    const auto count = [&](Verdict verdict) { return tally.of(verdict); };
    if (count(Verdict::unreadable) > 0)
        return statusUnreadable;
    if (count(Verdict::damaged) > 0 || (strict && count(Verdict::notes) > 0))
        return statusDamaged;
    return statusAllSound;
}

}  // namespace

int checkCollection(const Command& command, const StandardStreams& streams)
{
    const auto startedAt = std::chrono::system_clock::now();
    const auto startedClock = std::chrono::steady_clock::now();
    std::vector<CollectionEntry> entries;
    if (!gatherEntries(command, entries, streams.diagnostics))
        return statusFileError;
    const std::size_t total = entries.size();
    if (writesIntoAnImage(entries, streams.error))
        return statusReportNotWritten;  // and no word can be said there
    if (writesIntoAnImage(entries, streams.output)) {
        print<"Could not write to standard output: it is one of the images\n">(streams.diagnostics);
        return statusReportNotWritten;
    }
    if (!standardStreamsSpareImages(nullptr, true, streams.output, streams.error, streams.diagnostics))
        return statusReportNotWritten;
    FileHandle page = command.reportPath != nullptr ? openPage(command, entries, streams.diagnostics) : nullptr;
    if (command.reportPath != nullptr && !page)
        return statusReportNotWritten;
    // Each image's part of the page, from its job until it is reported.
    std::vector<std::unique_ptr<ReportImage>> pageImages(page ? total : 0);
    CheckCollection collection;
    FileHandle manifestFile;
    if (command.manifestPath != nullptr) {
        manifestFile = openManifest(command.manifestPath, entries, streams.diagnostics);
        if (!manifestFile)
            return statusReportNotWritten;
    }
    std::optional<Output> manifest;
    if (manifestFile)
        manifest = fileOutput(manifestFile.get());
    std::uint64_t leftOutOfManifest = 0;

    Output report = fileOutput(streams.output);
    const bool reportOnTerminal = isTerminal(streams.output);
    std::optional<ProgressLine> progress;
    if (!command.quiet && isTerminal(streams.error)) {
        std::uint64_t bytes = 0;
        for (const CollectionEntry& entry : entries)
            bytes += entry.size.value_or(0);
        progress.emplace(streams.error, total, bytes);
    }
    BlockBudget budget(checkBlockBudget());
    CheckTally tally;
    OrderedRunner runner;
    std::atomic<int> interruption{0};
    // Kept until the closing line is out, so that a late interruption cannot cut it.
    const InterruptWatch watch([&](int status) {
        interruption = status;
        runner.stop();
    });
    const RunEnd end = runner.run(
        total, jobsAskedFor(command),
        [&](std::size_t index, const std::atomic<bool>& stop) {
            if (progress)
                progress->started(index, entries[index].path);
            JobResult result = check(entries[index], command, stop, budget, page ? &pageImages[index] : nullptr);
            if (progress)
                progress->finished(index);
            return result;
        },
        [&](std::size_t index, JobResult& checked) {
            const auto verdict = static_cast<Verdict>(checked.verdict);
            ++tally.verdicts[checked.verdict];
            if (page && pageImages[index])
                collection.images.push_back(std::move(*pageImages[index]));
            if (page)
                pageImages[index].reset();
            const bool shown = !command.quiet || verdict == Verdict::damaged || verdict == Verdict::unreadable ||
                               (command.strict && verdict == Verdict::notes);
            const auto write = [&] {
                writeText(report, checked.report);
                if (reportOnTerminal)
                    flushOutput(report);
            };
            if (shown && progress && reportOnTerminal)
                progress->whileCleared(write);
            else if (shown)
                write();
            if (manifest && checked.manifestLine.empty())
                ++leftOutOfManifest;
            else if (manifest)
                writeText(*manifest, checked.manifestLine);
            if (progress)
                progress->reported(entries[index].size.value_or(0), tally);
            return !report.failed;
        });
    if (end.reportBusy)
        std::_Exit(interruption != 0 ? interruption.load() : statusReportNotWritten);  // blocked on the report
    if (progress)
        progress->end();

    CheckEnding ending{command.strict, interruption != 0 && tally.images() != total, total,
                       statusOf(tally, command.strict)};
    if (ending.interrupted)
        ending.status = interruption;
    ending.started = startedAt;
    ending.milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedClock).count());
    ending.options = {command.digest, command.quiet, command.filesFrom != nullptr, jobsAskedFor(command)};
    if (manifest)
        ending.leftOutOfManifest = leftOutOfManifest;
    const bool manifestWritten = !manifest || flushOutput(*manifest);
    if (command.json)
        writeCheckSummaryJson(report, tally, ending);
    else
        writeClosingLine(report, tally, ending);
    const bool written = flushOutput(report) && (ending.interrupted || tally.images() == total);
    if (!written) {
        print<"Could not write to standard output\n">(streams.diagnostics);
        ending.status = statusReportNotWritten;
    }
    if (!manifestWritten) {
        print<"Could not write the manifest '%s'\n">(streams.diagnostics,
                                                     std::string_view(printablePath(command.manifestPath)));
        ending.status = statusReportNotWritten;
    }
    if (page && !writePage(page.get(), collection, tally, ending)) {
        print<"Could not write the report '%s'\n">(streams.diagnostics,
                                                   std::string_view(printablePath(command.reportPath)));
        ending.status = statusReportNotWritten;
    }
    if (!end.jobsEnded) {
        // A job blocked in a read still uses this frame: end here, with everything written.
        flushOutput(streams.diagnostics);
        std::_Exit(ending.status);
    }
    return ending.status;
}

}  // namespace disklens
