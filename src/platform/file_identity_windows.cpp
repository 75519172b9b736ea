#include "platform/file_identity.h"
#include "platform/windows_text.h"

#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

namespace disklens {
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

std::optional<FileIdentity> identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION file{};
    if (GetFileInformationByHandle(handle, &file) == 0)
        return std::nullopt;
    return FileIdentity{file.dwVolumeSerialNumber,
                        (std::uint64_t{file.nFileIndexHigh} << 32) | std::uint64_t{file.nFileIndexLow}};
}

}  // namespace

std::optional<FileIdentity> identityOf(std::FILE* stream)
{
    return identityOfHandle(systemHandle(stream));
}

// Opened for no access at all, which reads nothing and waits for nothing; a folder too.
std::optional<FileIdentity> identityOf(const char* utf8Path)
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file = CreateFileW(wideText(utf8Path).c_str(), 0, sharing, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileIdentity> identity = identityOfHandle(file);
    CloseHandle(file);
    return identity;
}

bool isSameFile(std::FILE* stream, std::FILE* otherStream)
{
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
}

bool isRegularFile(std::FILE* stream)
{
    return GetFileType(systemHandle(stream)) == FILE_TYPE_DISK;
}

namespace {

// A disk or a volume (\\.\PhysicalDrive0, \\.\C:) answers what a disk is
// asked; a file on it does not.
bool isDiskDevice(HANDLE handle)
{
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    return DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                           nullptr) != 0;
}

// NUL, which keeps nothing, apart from the other character devices (COM1, LPT1).
bool isNullDevice(HANDLE handle)
{
    struct StatusBlock {
        LONG_PTR status;
        ULONG_PTR information;
    };
    struct DeviceInformation {
        ULONG type;
        ULONG characteristics;
    };
    using Query = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
    constexpr int deviceInformationClass = 4;
    constexpr ULONG nullDeviceType = 0x15;
    StatusBlock status{};
    DeviceInformation device{};
    // Where it cannot be asked, a character device is written to, as it always was.
    return query == nullptr || (query(handle, &status, &device, sizeof device, deviceInformationClass) >= 0 &&
                                device.type == nullDeviceType);
}

}  // namespace

FileLook lookAt(std::FILE* stream)
{
    const HANDLE handle = systemHandle(stream);
    FileLook look{FileKind::stream, identityOfHandle(handle), 0};
    DWORD mode = 0;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        LARGE_INTEGER size{};
        BY_HANDLE_FILE_INFORMATION file{};
        if (isDiskDevice(handle)) {
            look.kind = FileKind::device;
        } else if (GetFileInformationByHandle(handle, &file) != 0 &&
                   (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            look.kind = FileKind::folder;
        } else {
            look.kind = FileKind::regular;
            look.size = GetFileSizeEx(handle, &size) != 0 && size.QuadPart > 0 ? size.QuadPart : 0;
        }
        break;
    }
    case FILE_TYPE_CHAR:
        look.kind = GetConsoleMode(handle, &mode) != 0 ? FileKind::terminal
                    : isNullDevice(handle)             ? FileKind::discarding
                                                       : FileKind::device;
        break;
    default:
        break;
    }
    return look;
}

StartRead readStartOf(std::FILE* stream, std::span<std::uint8_t> bytes)
{
    // A second handle, for reading, on the same file: `>>` opens the stream to
    // append only. A handle a process inherited may not be reopened: the file
    // is then opened again by its name.
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE reading = ReOpenFile(systemHandle(stream), GENERIC_READ, sharing, 0);
    if (reading == INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> name(32768);
        const DWORD length = GetFinalPathNameByHandleW(systemHandle(stream), name.data(),
                                                       static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length > 0 && length < name.size())
            reading =
                CreateFileW(name.data(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (reading == INVALID_HANDLE_VALUE)
        return {StartRead::Outcome::untold};
    DWORD got = 0;
    OVERLAPPED start{};
    const BOOL read = ReadFile(reading, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &start);
    const bool ended = read == 0 && GetLastError() == ERROR_HANDLE_EOF;
    CloseHandle(reading);
    if (read == 0 && !ended)
        return {StartRead::Outcome::denied};
    return {StartRead::Outcome::read, ended ? 0 : static_cast<std::size_t>(got)};
}

std::string nameOf(std::FILE* stream)
{
    std::vector<wchar_t> name(32768);
    const DWORD length = GetFinalPathNameByHandleW(systemHandle(stream), name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED);
    return length > 0 && length < name.size() ? utf8Text({name.data(), length}) : std::string();
}

}  // namespace disklens
