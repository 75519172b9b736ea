#include "driver/profile_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/exit_status.h"
#include "platform/files.h"
#include "readers/profile_reader.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace disklens {

std::variant<Profile, int> readProfileFile(const char* path, Mode mode, Output& diagnostics)
{
    const std::string shown = printablePath(path);
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        print<"Could not open the profile '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(std::generic_category().message(errno)));
        return statusFileError;
    }
    // One byte past the largest profile tells a file that is too large.
    std::string text(largestProfile + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        print<"Could not read the profile '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(std::generic_category().message(error)));
        return statusFileError;
    }
    text.resize(got);
    if (got > largestProfile) {
        printUsage(diagnostics, "'" + shown + "' is not a profile: it is larger than 1 MiB", mode);
        return statusUsageError;
    }
    std::variant<Profile, std::string> profile = readProfile(text);
    if (std::holds_alternative<std::string>(profile)) {
        printUsage(diagnostics, "'" + shown + "' is not a profile: " + printablePath(std::get<std::string>(profile)),
                   mode);
        return statusUsageError;
    }
    return std::move(std::get<Profile>(profile));
}

}  // namespace disklens
