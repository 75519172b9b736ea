#include "common/format.h"
#include "common/printable.h"
#include "driver/earlier_report.h"
#include "driver/exit_status.h"
#include "driver/modes.h"
#include "driver/output_file.h"
#include "driver/profile_file.h"
#include "platform/files.h"
#include "readers/check_reports.h"
#include "writers/html/report_page.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace disklens {
namespace {

bool isStandardInput(const char* path)
{
    return std::string_view(path) == "-";
}

// Every report read into `collection`, or the status of the first that could not be.
int readReports(const Command& command, const StandardStreams& streams, CheckCollection& collection)
{
    if (std::count_if(command.paths.begin(), command.paths.end(), isStandardInput) > 1) {
        printUsage(streams.diagnostics, "Standard input can be read only once", Mode::report);
        return statusUsageError;
    }
    for (const char* path : command.paths) {
        const bool standardInput = isStandardInput(path);
        const std::string shown = standardInput ? "standard input" : "'" + printablePath(path) + "'";
        std::FILE* file = standardInput ? stdin : openFile(path, "rb");
        if (file == nullptr) {
            print<"Could not open the check report %s: %s\n">(streams.diagnostics, std::string_view(shown),
                                                              std::string_view(std::generic_category().message(errno)));
            return statusFileError;
        }
        const ReportReading reading = readCheckReport(file, standardInput ? "-" : path, collection);
        const int error = errno;
        if (!standardInput)
            std::fclose(file);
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
    if (const int status = readEarlierReport(command.againstPath, Mode::report, streams.diagnostics, earlier);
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
        earlier.markPresent(collection.pathBytes(image));
    for (PageImage& image : collection.images) {
        const std::string path = collection.pathBytes(image);
        const ImageDigests* digests = image.digests ? &*image.digests : nullptr;
        collection.setChange(image, earlier.compare({path, image.verdict, digests, image.digestVersion}));
    }
    // The images of an interrupted check, or of one that was killed, are not all there: none is known gone.
    collection.gone.clear();
    if (collection.whole())
        for (const EarlierImage* gone : earlier.gone())
            collection.gone.push_back(goneImage(gone->path, gone->verdict));
    collection.bySha256Alone = earlier.bySha256Alone();
    collection.earlierParts = earlier.parts();
    collection.earlierFolder = earlier.folder();
    // The counts the reports' summaries carry are of another comparison, if any.
    for (ReportPart& part : collection.parts)
        part.changes.reset();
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
    if (command.againstPath != nullptr)
        files.reads(command.againstPath, "it is the earlier check's report");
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
    if (command.profilePath != nullptr) {
        std::variant<Profile, int> read = readProfileFile(command.profilePath, Mode::report, streams.diagnostics);
        if (std::holds_alternative<int>(read))
            return std::get<int>(read);
        profile = std::move(std::get<Profile>(read));
        collection.judgeBy = &*profile;
    }
    if (const int status = readReports(command, streams, collection); status != statusSuccess)
        return status;
    // The counts the reports' summaries carry are of another profile's judgement, if any.
    if (profile)
        for (ReportPart& part : collection.parts)
            part.profile.reset();
    if (command.againstPath != nullptr)
        if (const int status = compareWithEarlier(command, streams, collection); status != statusSuccess)
            return status;
    const FileHandle file =
        openOutputFile(command.reportPath, files, "it is also the report", streams.diagnostics, OutputKind::bytes);
    if (!file || !startWriting(file.get(), command.reportPath, streams.diagnostics))
        return statusFileError;
    Output out = fileOutput(file.get());
    writeReportPage(out, collection);
    if (!flushOutput(out) || std::fflush(file.get()) != 0) {
        print<"Could not write the report '%s'\n">(streams.diagnostics,
                                                   std::string_view(printablePath(command.reportPath)));
        return statusFileError;
    }
    return statusSuccess;
}

}  // namespace disklens
