// A list of paths, as --files-from reads it: one a line, or each ended by a
// NUL byte as find -print0 writes them, so that any name can be listed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace disklens {

// Hands every path of `list` to `take`, in order, and skips empty ones; a
// last path needs no separator after it. A list of lines may end them in
// CRLF, as one written on Windows does: a CR before a line end is no part of
// the path. False, with errno set, when the list could not be read.
bool readPathList(std::FILE* list, char separator, const std::function<void(const std::string& path)>& take);

}  // namespace disklens
