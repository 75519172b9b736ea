#include "driver/file_identity.h"

#include "driver/driver.h"
#include "driver/image_files.h"

#include <array>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace disklens {

bool isSameFile(const char* path, const char* otherPath)
{
    std::error_code error;
    return std::filesystem::equivalent(path, otherPath, error);
}

bool isSameFile(std::FILE* stream, std::FILE* otherStream)
{
#ifdef _WIN32
    // The C runtime's inode numbers are always 0 here; the volume and file index are not.
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    const auto handleOf = [](std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); };
    if (GetFileInformationByHandle(handleOf(stream), &first) == 0 ||
        GetFileInformationByHandle(handleOf(otherStream), &second) == 0)
        return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
#else
    struct stat first {};
    struct stat second {};
    if (fstat(fileno(stream), &first) != 0 || fstat(fileno(otherStream), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

bool holdsImage(const char* path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const FileHandle file = openImage(path);
    std::array<std::uint8_t, recordHeaderSize> header;
    return file && std::fread(header.data(), 1, header.size(), file.get()) == header.size() && isImageHeader(header);
}

}  // namespace disklens
