/*
 * Makes the same scratch folders, temporary streams and sparse files through the Windows API, and
 * offers the two failing paths only under Wine. A temporary stream is built in layers, from handle
 * to descriptor to FILE, and closing the top one closes the rest and deletes the file. In
 * writeSparse the order matters: the file is marked sparse before any data goes in, and its length
 * is set last.
 */
#include "test_files.h"

#include "platform/files.h"
#include "platform/windows_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <stdexcept>

#include <io.h>
#include <windows.h>
// after windows.h
#include <process.h>
#include <winioctl.h>

namespace disklens::testing {
namespace {

bool underWine()
{
    // Wine's ntdll.dll exports this function and the one in Windows does not, so finding it tells
    // the two apart.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Closes the handle on every way out of writeSparse, as a failed ASSERT returns early.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

}  // namespace

std::filesystem::path scratchDirectory(const std::string& name)
{
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / systemPath(name + "-" + std::to_string(_getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

std::FILE* temporaryStream()
{
    // tmpfile() would make its file at the top of drive C:, which needs
    // rights that a user does not have.
    static std::atomic<unsigned> count{0};
    // The process id keeps test programs running side by side apart, and the atomic count does so
    // for calls within one process, from several threads too.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("disklens-stream-" + std::to_string(_getpid()) + "-" + std::to_string(++count));
    // Delete-on-close makes the file vanish with its last handle. The null security attributes
    // keep child processes from inheriting the handle.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // From here the descriptor owns the handle, and below the stream owns the descriptor. Binary
    // mode keeps line ends and 0x1A bytes as they are.
    const int descriptor =
        handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_BINARY);
    std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "w+b") : nullptr;
    if (file == nullptr)
        throw std::runtime_error("no temporary file");
    return file;
}

void writeSparse(const std::string& path, const vqdbuild::Bytes& head, std::uint64_t tailAt,
                 const vqdbuild::Bytes& tail, std::uint64_t size)
{
    const HandleCloser file{
        CreateFileW(wideText(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_NE(file.handle, INVALID_HANDLE_VALUE);
    // NTFS fills a gap with zeros on the disk unless the file is marked
    // sparse; other file systems (Wine's, on Linux) are sparse anyway.
    DWORD returned = 0;
    DeviceIoControl(file.handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    const auto writeAt = [&](std::uint64_t position, const vqdbuild::Bytes& bytes) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(position);
        DWORD written = 0;
        // A short write counts as a failure, as do a failed seek and a failed WriteFile.
        return SetFilePointerEx(file.handle, at, nullptr, FILE_BEGIN) != 0 &&
               WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
               written == bytes.size();
    };
    ASSERT_TRUE(writeAt(0, head));
    if (!tail.empty()) {
        ASSERT_TRUE(writeAt(tailAt, tail));
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(std::max<std::uint64_t>(size, tailAt + tail.size()));
    // SetEndOfFile puts the end at the current position, so the pointer has to move first. With a
    // tail of 2 bytes at 1000 and a size of 500, the file ends at 1002.
    ASSERT_NE(SetFilePointerEx(file.handle, end, nullptr, FILE_BEGIN), 0);
    ASSERT_NE(SetEndOfFile(file.handle), 0);
}

std::optional<std::string> fullDevicePath()
{
    if (!underWine())
        return std::nullopt;
    return "Z:\\dev\\full";
}

std::optional<std::string> unreadableFilePath()
{
    if (!underWine())
        return std::nullopt;
    return "Z:\\proc\\self\\mem";
}

}  // namespace disklens::testing
