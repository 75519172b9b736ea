#include "platform/file_identity.h"

#include <array>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disklens {
namespace {

// Where the system shows the file behind a descriptor, to open it again:
// Linux's /proc, or elsewhere /dev/fd, which the BSDs and macOS have. Where
// neither opens it, a stream's start is not read, and the stream is refused.
std::string descriptorLink(int descriptor)
{
#if defined(__linux__)
    return "/proc/self/fd/" + std::to_string(descriptor);
#else
    return "/dev/fd/" + std::to_string(descriptor);
#endif
}

// The device number of a device file, or one no device has.
dev_t deviceNumberOf(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode) ? status.st_rdev : static_cast<dev_t>(-1);
}

FileIdentity identityOfStatus(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identityOf(std::FILE* stream)
{
    struct stat status {};
    return fstat(fileno(stream), &status) == 0 ? std::optional(identityOfStatus(status)) : std::nullopt;
}

std::optional<FileIdentity> identityOf(const char* utf8Path)
{
    struct stat status {};
    return ::stat(utf8Path, &status) == 0 ? std::optional(identityOfStatus(status)) : std::nullopt;
}

bool isSameFile(std::FILE* stream, std::FILE* otherStream)
{
    struct stat first {};
    struct stat second {};
    // When either look fails the answer is false, so two statuses left at zero are never compared
    // and found equal.
    if (fstat(fileno(stream), &first) != 0 || fstat(fileno(otherStream), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isRegularFile(std::FILE* stream)
{
    struct stat status {};
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

FileLook lookAt(std::FILE* stream)
{
    struct stat status {};
    const int descriptor = fileno(stream);
    if (fstat(descriptor, &status) != 0)
        return {};
    FileLook look{FileKind::device, identityOfStatus(status), 0};
    if (S_ISREG(status.st_mode)) {
        look.kind = FileKind::regular;
        look.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    } else if (S_ISDIR(status.st_mode)) {
        look.kind = FileKind::folder;
    } else if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        look.kind = FileKind::stream;
    } else if (S_ISCHR(status.st_mode) && isatty(descriptor) != 0) {
        look.kind = FileKind::terminal;
    } else if (S_ISCHR(status.st_mode) &&
               (status.st_rdev == deviceNumberOf("/dev/null") || status.st_rdev == deviceNumberOf("/dev/full"))) {
        look.kind = FileKind::discarding;
    }
    return look;
}

StartRead readStartOf(std::FILE* stream, std::span<std::uint8_t> bytes)
{
    const int descriptor = fileno(stream);
    ssize_t got = pread(descriptor, bytes.data(), bytes.size(), 0);
    if (got < 0 && errno == EBADF) {
        // Opened to write alone: the same file, opened again through the descriptor, not by a name.
        const int reading = open(descriptorLink(descriptor).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (reading < 0)
            return {StartRead::Outcome::denied};
        struct stat opened {};
        struct stat again {};
        const bool same = fstat(descriptor, &opened) == 0 && fstat(reading, &again) == 0 &&
                          opened.st_dev == again.st_dev && opened.st_ino == again.st_ino;
        got = same ? pread(reading, bytes.data(), bytes.size(), 0) : -1;
        close(reading);
    }
    if (got < 0)
        return {StartRead::Outcome::denied};
    return {StartRead::Outcome::read, static_cast<std::size_t>(got)};
}

std::string nameOf(std::FILE* stream)
{
    std::array<char, 4096> name{};
#if defined(F_GETPATH)  // macOS and some BSDs say it by fcntl; their /dev/fd entries are no links
    return fcntl(fileno(stream), F_GETPATH, name.data()) == 0 ? std::string(name.data()) : std::string();
#else
    const ssize_t length = readlink(descriptorLink(fileno(stream)).c_str(), name.data(), name.size());
    return length > 0 && static_cast<std::size_t>(length) < name.size() ? std::string(name.data(), length)
                                                                        : std::string();
#endif
}

}  // namespace disklens
