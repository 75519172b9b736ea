/*
 * An error from the directory query is ignored: it counts as "no directory", and openFile then
 * reports the failure.
 */
#include "driver/image_files.h"

#include "platform/files.h"

#include <cerrno>
#include <filesystem>

namespace disklens {

FileHandle openImage(const char* path)
{
    std::error_code error;
    if (std::filesystem::is_directory(systemPath(path), error)) {
        errno = EISDIR;
        return nullptr;
    }
    return FileHandle{openFile(path, "rb")};
}

}  // namespace disklens
