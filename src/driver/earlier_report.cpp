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

int readEarlierReport(const char* path, Mode mode, Output& diagnostics, EarlierCheck& earlier)
{
    const std::string shown = printablePath(path);
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        print<"Could not open the earlier check report '%s': %s\n">(
            diagnostics, std::string_view(shown), std::string_view(std::generic_category().message(errno)));
        return statusFileError;
    }
    const ReportReading reading = readCheckReport(file, path, earlier, [] { return interruptionSoFar() != 0; });
    const int error = errno;
    std::fclose(file);
    if (reading.stopped || (reading.readFailed && interruptionSoFar() != 0))
        return statusFileError;  // unsaid: the run reports the interruption
    if (reading.readFailed) {
        print<"Could not read the earlier check report '%s': %s\n">(
            diagnostics, std::string_view(shown), std::string_view(std::generic_category().message(error)));
        return statusFileError;
    }
    const std::string refusal = reading.error.empty() ? earlier.index() : reading.error;
    if (refusal.empty())
        return statusSuccess;
    printUsage(diagnostics,
               "'" + shown + "' is not a report to compare with (" + printablePath(refusal) +
                   "): make one with --check --digest --json",
               mode);
    return statusUsageError;
}

}  // namespace disklens
