/*
 * Reads, positions and opens files directly on descriptors, keeping no state of its own.
 * openImageFile yields the descriptor that the other calls work on, and closeImage ends it.
 * readSome and seekForward move the descriptor's shared position, while readAt carries its own
 * offset.
 */
#include "platform/raw_io.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace disklens {

int descriptorOf(std::FILE* stream)
{
    return fileno(stream);
}

std::int64_t readSome(int descriptor, std::uint8_t* destination, std::size_t count)
{
    for (;;) {
        // One call asks for at most 1 GiB, so a request for 3 GiB returns 1 GiB at best. A short
        // count is therefore not the end of the file; only 0 is.
        const ssize_t got = ::read(descriptor, destination, std::min<std::size_t>(count, std::size_t{1} << 30));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::int64_t readAt(int descriptor, std::uint8_t* destination, std::size_t count, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(descriptor, destination, std::min<std::size_t>(count, std::size_t{1} << 30),
                                    static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::optional<std::uint64_t> filePosition(int descriptor)
{
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

bool seekForward(int descriptor, std::uint64_t count)
{
    // lseek may move past the end of a regular file without failing, so true does not prove that
    // the skipped bytes exist. On a pipe it fails.
    return ::lseek(descriptor, static_cast<off_t>(count), SEEK_CUR) >= 0;
}

std::optional<std::uint64_t> regularFileSize(int descriptor)
{
    struct stat status {};
    // A size of 0 is treated as unknown, so a truly empty regular file gives nothing as well.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

OpenedImage openImageFile(const char* utf8Path, Opening opening)
{
    OpenedImage image;
    image.descriptor = ::open(utf8Path, O_RDONLY | O_CLOEXEC | (opening == Opening::noWait ? O_NONBLOCK : 0));
    if (image.descriptor < 0)
        return image;
    struct stat status {};
    if (fstat(image.descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        // The error is picked before close, which may change errno. If fstat failed, the status is
        // still zeroed and is no folder, so fstat's own errno is kept.
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(image.descriptor);
        errno = error;
        return {};
    }
    image.regular = S_ISREG(status.st_mode);
    if (image.regular && status.st_size > 0)
        image.size = static_cast<std::uint64_t>(status.st_size);
    return image;
}

void closeImage(const OpenedImage& image)
{
    // An image that failed to open carries -1 and is passed over, so closing it does no harm.
    if (image.descriptor >= 0)
        ::close(image.descriptor);
}

}  // namespace disklens
