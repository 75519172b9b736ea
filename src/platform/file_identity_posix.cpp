/*
 * Answers questions about the file behind a stream through its descriptor, so the stream's own
 * buffer and position stay as they were. Identity is the device and inode pair that fstat or stat
 * reports. The start of a file is read with pread, first on the stream's descriptor and then
 * through its /proc link; the name comes from that link alone.
 */
#include "platform/file_identity.h"

#include <array>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disklens {
namespace {

// Where Linux shows the file behind a descriptor; other systems may have no such folder.
std::string descriptorLink(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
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

std::optional<std::size_t> readStartOf(std::FILE* stream, std::span<std::uint8_t> bytes)
{
    const int descriptor = fileno(stream);
    ssize_t got = pread(descriptor, bytes.data(), bytes.size(), 0);
    if (got < 0) {
        // Opening the link makes a new opening with read access of its own, whatever mode the
        // stream has. O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        const int reading = open(descriptorLink(descriptor).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (reading < 0)
            return std::nullopt;
        got = pread(reading, bytes.data(), bytes.size(), 0);
        close(reading);
    }
    return got >= 0 ? std::optional(static_cast<std::size_t>(got)) : std::nullopt;
}

std::string nameOf(std::FILE* stream)
{
    std::array<char, 4096> name{};
    const ssize_t length = readlink(descriptorLink(fileno(stream)).c_str(), name.data(), name.size());
    // readlink writes no terminator and cuts a long name silently, so a length of 4096 may be a
    // cut name and gives an empty string; 4095 bytes is the longest accepted.
    return length > 0 && static_cast<std::size_t>(length) < name.size() ? std::string(name.data(), length)
                                                                        : std::string();
}

}  // namespace disklens
