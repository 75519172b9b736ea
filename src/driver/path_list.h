// A list of paths, as --files-from reads it: one a line, or each ended by a
// NUL byte as find -print0 writes them, so that any name can be listed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace disklens {

// No system takes a longer path: a line past it is no path, and is read no further.
inline constexpr std::size_t longestListedPath = 4096;
// Empty lines in a row past which a list is no list of paths: /dev/zero read with --null gives them for ever.
inline constexpr std::size_t mostEmptyLines = 4096;

enum class ListEnd {
    read,         // to its end
    readError,    // errno says why
    nulInLine,    // a line holds a NUL byte: a list of find -print0 read without --null
    lineTooLong,  // a line is longer than longestListedPath
    emptyLines,   // mostEmptyLines empty lines in a row
};

struct ListReading {
    ListEnd end = ListEnd::read;
    std::size_t line = 0;  // nulInLine, lineTooLong: the line, from 1; emptyLines: the first of them
    int error = 0;         // readError
};

// Hands every path of `list` to `take`, in order, and skips empty ones; a
// last path needs no separator after it. A list of lines may end them in
// CRLF, as one written on Windows does: a CR before a line end is no part of
// the path. Reading stops at the first line that is no path.
ListReading readPathList(std::FILE* list, char separator, const std::function<void(const std::string& path)>& take);

}  // namespace disklens
