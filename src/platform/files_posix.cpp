/*
 * Passes UTF-8 paths to the system as they are, with no conversion. Writing to a file takes two
 * steps: openUntruncated opens or creates it with its content intact, and truncateOpened later
 * empties it through the same stream, before anything is written.
 */
#include "platform/files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disklens {

std::FILE* openFile(const char* utf8Path, const char* mode)
{
    return std::fopen(utf8Path, mode);
}

UntruncatedFile openUntruncated(const char* utf8Path, WrittenAs)
{
    constexpr int flags = O_CREAT | O_NOCTTY | O_CLOEXEC;
    UntruncatedFile file;
    int descriptor = ::open(utf8Path, O_RDWR | flags, 0666);
    file.readable = descriptor >= 0;
    if (descriptor >= 0) {
        // Read and written, a FIFO would have its own reader: opened to write alone, it waits for its reader as ever.
        struct stat status {};
        if (fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
            ::close(descriptor);
            // Set after close, which could change errno itself, EACCES sends a FIFO into the
            // write-only attempt below.
            descriptor = -1;
            errno = EACCES;
        }
    }
    if (descriptor < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        descriptor = ::open(utf8Path, O_WRONLY | flags, 0666);
        file.readable = false;
    }
    if (descriptor < 0)
        return file;
    // Unlike fopen, fdopen truncates nothing with "w", so the old content is still there to be
    // judged.
    file.stream = ::fdopen(descriptor, "w");
    if (file.stream == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}

bool truncateOpened(std::FILE* stream)
{
    struct stat status {};
    const int descriptor = fileno(stream);
    if (fstat(descriptor, &status) != 0)
        return false;
    return !S_ISREG(status.st_mode) || ::ftruncate(descriptor, 0) == 0;
}

std::FILE* binaryStandardInput()
{
    return stdin;
}

std::filesystem::path systemPath(std::string_view utf8Path)
{
    return utf8Path;
}

std::string utf8Path(const std::filesystem::path& path)
{
    return path.native();
}

bool isLink(const std::filesystem::path& path)
{
    // With an error code passed, a path that cannot be examined throws nothing and counts as no
    // link.
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

}  // namespace disklens
