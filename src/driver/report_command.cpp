#include "common/format.h"
#include "common/printable.h"
#include "driver/exit_status.h"
#include "driver/modes.h"
#include "driver/output_file.h"
#include "driver/path_identity.h"
#include "platform/files.h"
#include "reports/html/check_reports.h"
#include "reports/html/report_page.h"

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
    return statusListed;
}

}  // namespace

int writeReport(const Command& command, const StandardStreams& streams)
{
    if (!standardStreamsSpareImages(nullptr, StandardOutputUse::unused, streams.output, streams.error,
                                    streams.diagnostics))
        return statusFileError;
    for (const char* path : command.paths)
        if (!isStandardInput(path) && isSameFile(path, command.reportPath)) {
            print<"Could not open output file '%s': it is one of the check reports\n">(
                streams.diagnostics, std::string_view(printablePath(command.reportPath)));
            return statusFileError;
        }
    // Read whole before the page is opened: a report refused leaves the file as it was.
    CheckCollection collection;
    if (const int status = readReports(command, streams, collection); status != statusListed)
        return status;
    const FileHandle file =
        openOutputFile(command.paths.front(), command.reportPath, streams.diagnostics, OutputKind::bytes);
    if (!file)
        return statusFileError;
    Output page = fileOutput(file.get());
    writeReportPage(page, collection);
    if (!flushOutput(page) || std::fflush(file.get()) != 0) {
        print<"Could not write the report '%s'\n">(streams.diagnostics,
                                                   std::string_view(printablePath(command.reportPath)));
        return statusFileError;
    }
    return statusListed;
}

}  // namespace disklens
