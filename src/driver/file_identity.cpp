#include "driver/file_identity.h"

#include "common/system_files.h"
#include "driver/driver.h"
#include "driver/image_files.h"

#include <array>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace disklens {

#ifdef _WIN32
namespace {

// Two handles of one kernel object, as `2>&1` makes them. Windows 10 and
// later have the call; where it is missing, pipes are never found the same.
bool sameObject(HANDLE first, HANDLE second)
{
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = reinterpret_cast<Compare>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    return first == second || (compare != nullptr && compare(first, second) != 0);
}

}  // namespace
#endif

bool isSameFile(const char* path, const char* otherPath)
{
    std::error_code error;
    return std::filesystem::equivalent(systemPath(path), systemPath(otherPath), error);
}

bool isSameFile(std::FILE* stream, std::FILE* otherStream)
{
#ifdef _WIN32
    const HANDLE first = systemHandle(stream);
    const HANDLE second = systemHandle(otherStream);
    // A process has one console at most: two streams on consoles are on the same one.
    DWORD mode = 0;
    if ((GetConsoleMode(first, &mode) != 0 && GetConsoleMode(second, &mode) != 0) || sameObject(first, second))
        return true;
    // The C runtime's inode numbers are always 0 here; the volume and file index are not.
    BY_HANDLE_FILE_INFORMATION firstFile{};
    BY_HANDLE_FILE_INFORMATION secondFile{};
    if (GetFileInformationByHandle(first, &firstFile) == 0 || GetFileInformationByHandle(second, &secondFile) == 0)
        return false;
    return firstFile.dwVolumeSerialNumber == secondFile.dwVolumeSerialNumber &&
           firstFile.nFileIndexHigh == secondFile.nFileIndexHigh && firstFile.nFileIndexLow == secondFile.nFileIndexLow;
#else
    struct stat first {};
    struct stat second {};
    if (fstat(fileno(stream), &first) != 0 || fstat(fileno(otherStream), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

bool isSameFile(const char* path, std::FILE* stream)
{
    const FileHandle file = openImage(path);
    return file && isSameFile(file.get(), stream);
}

bool isRegularFile(std::FILE* stream)
{
#ifdef _WIN32
    return GetFileType(systemHandle(stream)) == FILE_TYPE_DISK;
#else
    struct stat status {};
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool holdsImage(const char* path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(systemPath(path), error))
        return false;
    const FileHandle file = openImage(path);
    std::array<std::uint8_t, recordHeaderSize> header;
    return file && std::fread(header.data(), 1, header.size(), file.get()) == header.size() && isImageHeader(header);
}

}  // namespace disklens
