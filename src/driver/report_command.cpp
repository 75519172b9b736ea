#include "common/format.h"
#include "common/printable.h"
#include "driver/earlier_report.h"
#include "driver/exit_status.h"
#include "driver/modes.h"
#include "driver/output_file.h"
#include "driver/profile_file.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/signals.h"
#include "readers/check_reports.h"
#include "writers/html/report_page.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace disklens {
namespace {

bool isStandardInput(const char* path)
{
    // The whole argument must be "-"; a file of that name can still be given as "./-".
    return std::string_view(path) == "-";
}

// Two of the reports that are one file, under whatever names or links, as
// indexes into `paths`: read twice, its every image would be called a copy
// of itself, and every count doubled.
std::optional<std::pair<std::size_t, std::size_t>> reportNamedTwice(const std::vector<const char*>& paths)
{
    std::vector<std::pair<FileIdentity, std::size_t>> files;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::optional<FileIdentity> file =
            isStandardInput(paths[index]) ? identityOf(stdin) : identityOf(paths[index]);
        if (file)
            files.emplace_back(*file, index);
    }
    const auto before = [](const auto& one, const auto& other) {
        return std::tie(one.first.volume, one.first.file, one.second) <
               std::tie(other.first.volume, other.first.file, other.second);
    };
    std::sort(files.begin(), files.end(), before);
    const auto twice = std::adjacent_find(files.begin(), files.end(),
                                          [](const auto& one, const auto& other) { return one.first == other.first; });
    if (twice == files.end())
        return std::nullopt;
    return std::pair{twice->second, std::next(twice)->second};
}

std::string shownReport(const char* path)
{
    return isStandardInput(path) ? "standard input" : "'" + printablePath(path) + "'";
}

// Standard input named twice, or one report named twice: a usage error, before any is read.
bool reportsNamedOnce(const Command& command, const StandardStreams& streams)
{
    if (std::count_if(command.paths.begin(), command.paths.end(), isStandardInput) > 1) {
        printUsage(streams.diagnostics, "Standard input can be read only once", Mode::report);
        return false;
    }
    if (const auto twice = reportNamedTwice(command.paths)) {
        const std::string first = shownReport(command.paths[twice->first]);
        const std::string second = shownReport(command.paths[twice->second]);
        printUsage(streams.diagnostics,
                   first == second ? "The check report " + first + " is named twice"
                                   : "The check reports " + first + " and " + second + " are one file",
                   Mode::report);
        return false;
    }
    return true;
}

// Every report read into `collection` and joined, or the status of the first that could not be.
int readReports(const Command& command, const StandardStreams& streams, CheckCollection& collection)
{
    if (!reportsNamedOnce(command, streams))
        return statusUsageError;
    std::vector<std::size_t> sourceEnds;
    std::vector<std::string> sources;
    for (const char* path : command.paths) {
        if (interruptionSoFar() != 0)
            return statusSuccess;  // the page will not be written
        const bool standardInput = isStandardInput(path);
        const std::string shown = shownReport(path);
        std::FILE* file = standardInput ? stdin : openFile(path, "rb");
        if (file == nullptr) {
            print<"Could not open the check report %s: %s\n">(streams.diagnostics, std::string_view(shown),
                                                              std::string_view(std::generic_category().message(errno)));
            return statusFileError;
        }
        const ReportReading reading =
            readCheckReport(file, standardInput ? "-" : path, collection, [] { return interruptionSoFar() != 0; });
        const int error = errno;
        if (!standardInput)
            std::fclose(file);
        if (reading.stopped || (reading.readFailed && interruptionSoFar() != 0))
            return statusSuccess;  // the page will not be written
        if (reading.readFailed) {
            print<"Could not read the check report %s: %s\n">(streams.diagnostics, std::string_view(shown),
                                                              std::string_view(std::generic_category().message(error)));
            return statusFileError;
        }
        if (!reading.error.empty()) {
            printUsage(streams.diagnostics, shown + " is not a --check --json report: " + printablePath(reading.error),
                       Mode::report);
            return statusUsageError;
        }
        sourceEnds.push_back(collection.images.size());
        sources.push_back(standardInput ? "-" : path);
    }
    if (const std::string refusal = joinSeen(collection, sourceEnds, sources); !refusal.empty()) {
        printUsage(streams.diagnostics, "The check reports cannot be joined (" + printablePath(refusal) + ")",
                   Mode::report);
        return statusUsageError;
    }
    return statusSuccess;
}

// The reports' own images, as --against compares them: each read whole has its digests, and none is left out.
std::string refusalToCompare(const CheckCollection& collection)
{
    for (const ReportPart& part : collection.parts)
        if ((part.optionsGiven && !part.digest) || part.quiet)
            return "a check report without digests, or of --quiet, which leaves images out";
    for (const PageImage& image : collection.images)
        if (image.verdict != Verdict::unreadable && !image.digests)
            return "an image without its content_digest and sha256";
    return {};
}

// --against: every image given what became of it since the earlier check, and the earlier images gone.
int compareWithEarlier(const Command& command, const StandardStreams& streams, CheckCollection& collection)
{
    EarlierCheck earlier;
    if (const int status = readEarlierReports(command.againstPaths, Mode::report, streams.diagnostics, earlier);
        status != statusSuccess)
        return status;
    if (const std::string refusal = refusalToCompare(collection); !refusal.empty()) {
        printUsage(streams.diagnostics,
                   "The check reports cannot be compared with an earlier one (" + refusal +
                       "): make them with --check --digest --json",
                   Mode::report);
        return statusUsageError;
    }
    for (const PageImage& image : collection.images)
        if (!image.folder)
            earlier.markPresent(collection.pathBytes(image));
    // Without the walk's evidence, an earlier image is shown absent unless a report carries it unseen or
    // it lies in a folder that could not be read; of a check interrupted or killed, none is.
    const bool whole = collection.whole();
    std::vector<std::string> unreadFolders;
    for (const PageImage& image : collection.images)
        if (image.folder)
            unreadFolders.push_back(collection.pathBytes(image));
    std::vector<std::string> carried;
    for (const ReportUnseen& unseen : collection.unseen)
        carried.push_back(pathBytesOf(unseen.path, unseen.pathHex));
    std::sort(carried.begin(), carried.end());
    earlier.markAbsent([&](std::string_view path) {
        return whole && !std::binary_search(carried.begin(), carried.end(), path) &&
               std::none_of(unreadFolders.begin(), unreadFolders.end(), [&](const std::string& folder) {
                   return path.size() > folder.size() && path.starts_with(folder) && isSeparator(path[folder.size()]);
               });
    });
    for (PageImage& image : collection.images) {
        if (image.folder)
            continue;
        const std::string path = collection.pathBytes(image);
        const ImageDigests* digests = image.digests ? &*image.digests : nullptr;
        collection.setChange(image, earlier.compare({path, image.verdict, digests, image.digestVersion}));
    }
    collection.gone.clear();
    for (const EarlierImage* gone : earlier.gone(false))
        collection.gone.push_back(goneImage(gone->path(), gone->verdict));
    collection.unseen.clear();
    earlier.forEachUnseen(false, [&](const EarlierImage& image) {
        collection.take(unseenImage(
            {image.path(), image.verdict, image.digestsIfAny(), image.digestVersion, earlier.lastSeenOf(image)}));
    });
    collection.bySha256Alone = earlier.bySha256Alone();
    collection.earlierParts = earlier.parts();
    collection.earlierFolder = earlier.folder();
    // The counts the reports' summaries carry are of another comparison, if any.
    for (ReportPart& part : collection.parts)
        part.changes.reset();
    return statusSuccess;
}

// --profile: the profile the saved images are judged by again.
int readJudgingProfile(const Command& command, const StandardStreams& streams, std::optional<Profile>& profile)
{
    if (command.profilePath == nullptr)
        return statusSuccess;
    std::variant<Profile, int> read = readProfileFile(command.profilePath, Mode::report, streams.diagnostics);
    if (std::holds_alternative<int>(read))
        return std::get<int>(read);
    profile = std::move(std::get<Profile>(read));
    return statusSuccess;
}

}  // namespace

int writeReport(const Command& command, const StandardStreams& streams)
{
    RunFiles files;
    for (const char* path : command.paths) {
        if (isStandardInput(path))
            files.readsStandardInput(stdin, "it is one of the check reports");
        else
            files.reads(path, "it is one of the check reports");
    }
    for (const char* earlier : command.againstPaths)
        files.reads(earlier, "it is the earlier check's report");
    if (command.profilePath != nullptr)
        files.reads(command.profilePath, "it is the profile");
    if (!standardStreamsWritable(files, StandardOutputUse::unused, streams.output, streams.error, streams.diagnostics))
        return statusFileError;
    // Said before any report is read, where the page's name names one of them now.
    if (const std::string claim = files.readClaimOn(command.reportPath); !claim.empty()) {
        print<"Could not open output file '%s': %s\n">(
            streams.diagnostics, std::string_view(printablePath(command.reportPath)), std::string_view(claim));
        return statusFileError;
    }
    // Read whole before the page is opened: a report refused leaves the file as it was.
    CheckCollection collection;
    std::optional<Profile> profile;
    if (const int status = readJudgingProfile(command, streams, profile); status != statusSuccess)
        return status;
    collection.judgeBy = profile ? &*profile : nullptr;
    if (const int status = readReports(command, streams, collection); status != statusSuccess)
        return status;
    // The counts the reports' summaries carry are of another profile's judgement, if any.
    if (profile)
        for (ReportPart& part : collection.parts)
            part.profile.reset();
    if (!command.againstPaths.empty() && interruptionSoFar() == 0)
        // A read that the interruption ended is no error of the earlier report: the page is not written.
        if (const int status = compareWithEarlier(command, streams, collection);
            status != statusSuccess && interruptionSoFar() == 0)
            return status;
    const std::string shown = printablePath(command.reportPath);
    if (const int interruption = takeInterruption(); interruption != 0) {
        print<"Interrupted before the report was written: '%s' is as it was\n">(streams.diagnostics,
                                                                                std::string_view(shown));
        return interruption;
    }
    const FileHandle file =
        openOutputFile(command.reportPath, files, "it is also the report", streams.diagnostics, OutputKind::bytes);
    if (!file || !startWriting(file.get(), command.reportPath, streams.diagnostics))
        return statusFileError;
    // Once the file is opened the page is written whole: half a page would be worse than either.
    Output out = fileOutput(file.get());
    writeReportPage(out, collection);
    if (!flushOutput(out) || std::fflush(file.get()) != 0) {
        print<"Could not write the report '%s'\n">(streams.diagnostics, std::string_view(shown));
        return statusFileError;
    }
    if (const int interruption = takeInterruption(); interruption != 0) {
        print<"Interrupted once the report '%s' was being written: it was written whole\n">(streams.diagnostics,
                                                                                            std::string_view(shown));
        return interruption;
    }
    return statusSuccess;
}

}  // namespace disklens
