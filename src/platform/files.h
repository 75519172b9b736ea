// Files named in UTF-8. Every path inside the tool is UTF-8, on every system;
// these are the only places where one is handed to the system. On Windows a
// narrow path would be read in the ANSI code page, which cannot name most
// files, so there the path goes over as UTF-16.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace disklens {

// std::fopen of a UTF-8 path.
std::FILE* openFile(const char* utf8Path, const char* mode);

// `utf8Path` opened for writing, created when missing but never truncated,
// so that what it is can be judged before anything is lost; opened for
// reading too where it may be read (`readable`), so that its start can be
// read through the same opening. Text opens it in the system's text form.
// A null stream, with errno set, when it cannot be opened.
struct UntruncatedFile {
    std::FILE* stream = nullptr;
    bool readable = false;
};
enum class WrittenAs { text, bytes };
UntruncatedFile openUntruncated(const char* utf8Path, WrittenAs form);

// Empties the regular file behind `stream`, opened so and not yet written;
// anything else is left as it is. False, with errno set, when it cannot be.
bool truncateOpened(std::FILE* stream);

// Standard input, read as bytes: on Windows it is a text stream, which would
// turn CRLF into LF and end at a Ctrl-Z byte.
std::FILE* binaryStandardInput();

// For std::filesystem: the path of a UTF-8 name, and the UTF-8 name of a path
// (as a directory walk finds it).
std::filesystem::path systemPath(std::string_view utf8Path);
std::string utf8Path(const std::filesystem::path& path);

// A symbolic link, or on Windows a junction too. MinGW's std::filesystem
// sees no links at all, so a walk that asks it would follow every one.
bool isLink(const std::filesystem::path& path);

}  // namespace disklens
