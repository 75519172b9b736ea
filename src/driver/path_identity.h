// Which file a path really is, so that the tool never writes over an image:
// not over its input, under whatever name or link, and not over another
// image named by mistake as the output.
#pragma once

#include "platform/file_identity.h"

#include <cstdio>

namespace disklens {

// Same file, under whatever names or links.
bool isSameFile(const char* path, const char* otherPath);
// The file `path` names is the one behind `stream`.
bool isSameFile(const char* path, std::FILE* stream);

}  // namespace disklens
