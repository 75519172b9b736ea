// Which file a path or an open stream really is, so that the tool never
// writes over an image: not over its input, under whatever name or link, and
// not over another image named by mistake as the output.
#pragma once

#include <cstdio>

namespace disklens {

// Same file, under whatever names or links.
bool isSameFile(const char* path, const char* otherPath);
// Same file behind two open streams (a terminal, a pipe or a file).
bool isSameFile(std::FILE* stream, std::FILE* otherStream);
// The file `path` names is the one behind `stream`.
bool isSameFile(const char* path, std::FILE* stream);

// A regular file, not a terminal, pipe or device, is behind `stream`.
bool isRegularFile(std::FILE* stream);

// An existing, non-empty regular file that begins like a VQD image.
bool holdsImage(const char* path);

}  // namespace disklens
