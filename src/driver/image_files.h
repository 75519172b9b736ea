// Opening an image for reading: the one place that turns a path into a stream.
#pragma once

#include <cstdio>
#include <memory>

namespace disklens {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for binary reading; nothing, with errno set, when it cannot
// be opened or is a directory (which opens on some systems and would read as
// an empty image).
FileHandle openImage(const char* path);

}  // namespace disklens
