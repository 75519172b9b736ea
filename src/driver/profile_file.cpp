/*
 * Loads the whole file into memory, then checks in turn for a read error, excess size and a parse
 * error. The first failure writes its message to `diagnostics` and puts a status in the variant
 * instead of a profile.
 */
#include "driver/profile_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/exit_status.h"
#include "platform/files.h"
#include "readers/profile_reader.h"

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace disklens {

std::variant<Profile, int> readProfileFile(const char* path, Mode mode, Output& diagnostics)
{
    // Built before the open, so nothing here runs between a failed open and the use of its errno.
    const std::string shown = printablePath(path);
    std::FILE* file = openFile(path, "rb");
    if (file == nullptr) {
        print<"Could not open the profile '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(std::generic_category().message(errno)));
        return statusFileError;
    }
    // Read in pieces, one byte past the largest profile telling a file that is too large.
    std::string text;
    std::array<char, 16384> piece{};
    std::size_t got = 0;
    // The size is tested before each read, so `text` ends at most one piece (16384 bytes) over the
    // limit.
    while (text.size() <= largestProfile && (got = std::fread(piece.data(), 1, piece.size(), file)) != 0)
        text.append(piece.data(), got);
    // fread also returns 0 at end of file, so only ferror tells a failure; it and errno are taken
    // before fclose, which ends the stream and may change errno.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        print<"Could not read the profile '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(std::generic_category().message(error)));
        return statusFileError;
    }
    if (text.size() > largestProfile) {
        printUsage(diagnostics, "'" + shown + "' is not a profile: it is larger than 1 MiB", mode);
        return statusUsageError;
    }
    std::variant<Profile, std::string> profile = readProfile(text);
    if (std::holds_alternative<std::string>(profile)) {
        printUsage(diagnostics, "'" + shown + "' is not a profile: " + printablePath(std::get<std::string>(profile)),
                   mode);
        return statusUsageError;
    }
    // std::get gives an lvalue here; without the move the profile would be copied.
    return std::move(std::get<Profile>(profile));
}

}  // namespace disklens
