/*
 * Passes paths to the system byte for byte, with no conversion, because narrow paths are native
 * here.
 */
#include "platform/files.h"

namespace disklens {

std::FILE* openFile(const char* utf8Path, const char* mode)
{
    return std::fopen(utf8Path, mode);
}

std::FILE* binaryStandardInput()
{
    return stdin;
}

std::filesystem::path systemPath(std::string_view utf8Path)
{
    return utf8Path;
}

std::string utf8Path(const std::filesystem::path& path)
{
    return path.native();
}

bool isLink(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status looks at the link itself and not at its target; a path that cannot be looked
    // at counts as no link.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

}  // namespace disklens
