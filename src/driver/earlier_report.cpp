/*
 * Loads the reports of earlier checks into one EarlierCheck and turns what goes wrong into a
 * message and an exit status. The reports are read in the order given, all into the same object,
 * and the first that fails ends the run of them. Only when each has been read is the whole
 * indexed, which can still refuse it. Files that cannot be opened or read give statusFileError,
 * and contents that cannot be compared with give statusUsageError.
 */
#include "driver/earlier_report.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/exit_status.h"
#include "platform/files.h"
#include "platform/signals.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace disklens {
namespace {

// One report read into `earlier`: statusSuccess, or the status of its error.
int readOne(const char* path, Mode mode, Output& diagnostics, EarlierCheck& earlier)
{
    // Made before the open, so that it cannot disturb the errno a failed open leaves for the
    // message.
    const std::string shown = printablePath(path);
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        print<"Could not open the earlier check report '%s': %s\n">(
            diagnostics, std::string_view(shown), std::string_view(std::generic_category().message(errno)));
        return statusFileError;
    }
    // The count runs over all reports read so far, so only a change tells of this one: 1 before
    // and 2 after means this report was left unclosed.
    const std::size_t unclosedBefore = earlier.unclosedReports();
    const ReportReading reading = readCheckReport(file, path, earlier, [] { return interruptionSoFar() != 0; });
    // Kept now, since fclose may change errno.
    const int error = errno;
    std::fclose(file);
    if (reading.stopped || (reading.readFailed && interruptionSoFar() != 0))
        return statusFileError;  // unsaid: the run reports the interruption
    if (reading.readFailed) {
        print<"Could not read the earlier check report '%s': %s\n">(
            diagnostics, std::string_view(shown), std::string_view(std::generic_category().message(error)));
        return statusFileError;
    }
    // Read as it is, it would make the images after the cut new, and lose what changed among them.
    if (reading.endsMidLine || earlier.unclosedReports() != unclosedBefore) {
        printUsage(diagnostics,
                   "'" + shown +
                       "' is cut short (its check was killed before its check_summary): compare with the report "
                       "that check was compared with, the last one whole",
                   mode);
        return statusUsageError;
    }
    // Tested after the cut, so a report that is both cut short and in error is described as cut.
    if (reading.error.empty())
        return statusSuccess;
    printUsage(diagnostics,
               "'" + shown + "' is not a report to compare with (" + printablePath(reading.error) +
                   "): make one with --check --digest --json",
               mode);
    return statusUsageError;
}

}  // namespace

int readEarlierReports(const std::vector<const char*>& paths, Mode mode, Output& diagnostics, EarlierCheck& earlier)
{
    for (const char* path : paths)
        if (const int status = readOne(path, mode, diagnostics, earlier); status != statusSuccess)
            return status;
    // On the joined reports, so a refusal here belongs to the set and not to one path.
    const std::string refusal = earlier.index();
    if (refusal.empty())
        return statusSuccess;
    const std::string named =
        paths.size() == 1 ? "'" + printablePath(paths.front()) + "' is" : "The earlier reports are";
    printUsage(diagnostics,
               named + " not a check to compare with (" + printablePath(refusal) +
                   "): make each with --check --digest --json",
               mode);
    return statusUsageError;
}

}  // namespace disklens
