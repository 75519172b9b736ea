/*
 * Paths are compared by the file system and a path with a stream by opening the path; a file that
 * cannot be examined counts as different.
 */
#include "driver/path_identity.h"

#include "driver/driver.h"
#include "driver/image_files.h"
#include "platform/files.h"

#include <filesystem>

namespace disklens {

bool isSameFile(const char* path, const char* otherPath)
{
    std::error_code error;
    return std::filesystem::equivalent(systemPath(path), systemPath(otherPath), error);
}

bool isSameFile(const char* path, std::FILE* stream)
{
    const FileHandle file = openImage(path);
    return file && isSameFile(file.get(), stream);
}

}  // namespace disklens
