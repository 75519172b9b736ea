#include "platform/files.h"
#include "platform/windows_text.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace disklens {

void* systemHandle(std::FILE* file)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands its handles over as integers
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

std::wstring wideText(std::string_view utf8)
{
    // The system call fails on a length of 0, so empty text is answered before it.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // The first call, given no buffer, returns the number of units needed, and the second fills
    // them. With an explicit length no terminator is counted: the 3 bytes of "€" give a size of 1.
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string utf8Text(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    std::string utf8(
        static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

std::FILE* openFile(const char* utf8Path, const char* mode)
{
    return _wfopen(wideText(utf8Path).c_str(), wideText(mode).c_str());
}

namespace {

// Opened for reading and writing where it may be read; a file that exists is
// opened as it is (a device may be opened no other way), else created.
HANDLE openForWriting(const std::wstring& path, bool& readable)
{
    constexpr DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const DWORD creation : {DWORD{OPEN_EXISTING}, DWORD{OPEN_ALWAYS}}) {
        readable = true;
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, creation,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            readable = false;
            handle =
                CreateFileW(path.c_str(), GENERIC_WRITE, sharing, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
            return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

UntruncatedFile openUntruncated(const char* utf8Path, WrittenAs form)
{
    // Links and junctions are followed by the system: the handle is of the file they lead to, which is then judged.
    UntruncatedFile file;
    const HANDLE handle = openForWriting(wideText(utf8Path), file.readable);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return {};
    }
    const bool text = form == WrittenAs::text;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime takes its handles as integers
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), text ? _O_TEXT : _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return {};
    }
    file.stream = _fdopen(descriptor, text ? "wt" : "wb");
    if (file.stream == nullptr)
        _close(descriptor);
    return file;
}

bool truncateOpened(std::FILE* stream)
{
    const HANDLE handle = systemHandle(stream);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return true;
    return _chsize_s(_fileno(stream), 0) == 0;
}

std::FILE* binaryStandardInput()
{
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::filesystem::path systemPath(std::string_view utf8Path)
{
    return wideText(utf8Path);
}

std::string utf8Path(const std::filesystem::path& path)
{
    return utf8Text(path.native());
}

bool isLink(const std::filesystem::path& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    // dwReserved0 holds the reparse tag only when this attribute is set, so the attribute must be
    // checked before the tag is read.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    // Other kinds of reparse point (a cloud file's placeholder, say) are the
    // folders they seem; Wine shows Linux's links as reparse points of no kind.
    const DWORD kind = found.dwReserved0;
    return kind == 0 || kind == IO_REPARSE_TAG_SYMLINK || kind == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace disklens
