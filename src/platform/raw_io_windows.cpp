/*
 * Does descriptor input through the C runtime, except for readAt, which goes to the system handle
 * beneath it to read at an offset. openImageFile turns folders away, opens the path as UTF-16 and
 * records the kind and size. Failures are reported through errno, which readAt has to set itself.
 */
#include "platform/files.h"
#include "platform/raw_io.h"
#include "platform/windows_text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace disklens {

int descriptorOf(std::FILE* stream)
{
    return _fileno(stream);
}

std::int64_t readSome(int descriptor, std::uint8_t* destination, std::size_t count)
{
    for (;;) {
        // _read takes an unsigned count and returns an int, so the cap of 1 GiB keeps both in
        // range; callers must expect fewer bytes than they asked for.
        const int got = _read(descriptor, destination, static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30)));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::int64_t readAt(int descriptor, std::uint8_t* destination, std::size_t count, std::uint64_t offset)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands its handles over as integers
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    OVERLAPPED at{};
    // The 64-bit offset is split into two 32-bit halves: 0x100000010 becomes Offset 0x10 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handle, destination, static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30)), &got, &at) != 0)
        return got;
    // Reading at or past the end with an offset given is reported as a failure, which is turned
    // into the 0 that means end of file.
    if (GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    // ReadFile reports through GetLastError and leaves errno alone, so every other failure becomes
    // EIO.
    errno = EIO;
    return -1;
}

std::optional<std::uint64_t> filePosition(int descriptor)
{
    const __int64 position = _lseeki64(descriptor, 0, SEEK_CUR);
    if (position < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

bool seekForward(int descriptor, std::uint64_t count)
{
    return _lseeki64(descriptor, static_cast<__int64>(count), SEEK_CUR) >= 0;
}

std::optional<std::uint64_t> regularFileSize(int descriptor)
{
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

// The opening mode is left unnamed because both values open the file in the same way here.
OpenedImage openImageFile(const char* utf8Path, Opening)
{
    OpenedImage image;
    std::error_code error;
    // Asked before the open, which would refuse a folder with a different errno. If this look
    // itself fails, the path counts as no folder and _wopen reports the error.
    if (std::filesystem::is_directory(systemPath(utf8Path), error)) {
        errno = EISDIR;
        return image;
    }
    // Without _O_BINARY, _read would turn CRLF into LF and stop at a Ctrl-Z byte, corrupting image
    // data.
    image.descriptor = _wopen(wideText(utf8Path).c_str(), _O_RDONLY | _O_BINARY);
    if (image.descriptor < 0)
        return image;
    struct _stat64 status {};
    // If the status cannot be had, the image stays open but counts as not regular and has no size.
    image.regular = _fstat64(image.descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
    if (image.regular && status.st_size > 0)
        image.size = static_cast<std::uint64_t>(status.st_size);
    return image;
}

void closeImage(const OpenedImage& image)
{
    if (image.descriptor >= 0)
        _close(image.descriptor);
}

}  // namespace disklens
