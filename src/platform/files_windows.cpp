/*
 * Converts text between UTF-8 and UTF-16 and builds the file calls on that conversion. Paths go
 * out through wideText and come back through utf8Text, so the rest of the tool holds only UTF-8.
 * Link checks take a path that is already native and need no conversion.
 */
#include "platform/files.h"
#include "platform/windows_text.h"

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
