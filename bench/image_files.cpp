/*
 * Turns a mix of files and folders into one sorted list: a folder is walked and filtered by
 * extension, while any other path is taken as named, so a missing file stays listed for the reader
 * to fail on.
 */
#include "image_files.h"

#include <algorithm>
#include <filesystem>

namespace benchtiming {

std::vector<std::string> imageFiles(const std::vector<std::string>& paths)
{
    namespace fs = std::filesystem;
    const auto isImageName = [](const fs::path& path) {
        std::string extension = path.extension().string();
        // Folds ASCII capitals only, whatever the locale: 'V' is 86 and becomes 118, 'v'.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](char letter) {
            return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter + 32) : letter;
        });
        return extension == ".vqd";
    };
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
            if (!entry.is_symlink() && entry.is_regular_file() && isImageName(entry.path()))
                files.push_back(entry.path().string());
    }
    // The walk's own order is unspecified; a file named twice stays in twice.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace benchtiming
