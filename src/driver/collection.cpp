#include "driver/collection.h"

#include "platform/files.h"

#include <algorithm>
#include <filesystem>

namespace disklens {
namespace {

namespace fs = std::filesystem;

bool namesImage(const fs::path& path)
{
    std::string extension = utf8Path(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? character + 32 : character; });
    return extension == ".vqd";
}

void walk(const fs::path& folder, std::vector<CollectionEntry>& found)
{
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code kind;
        // A link to a folder is not followed: no loop, and nothing counted twice.
        if (entry->is_directory(kind) && !isLink(entry->path()))
            walk(entry->path(), found);
        else if (entry->is_regular_file(kind) && namesImage(entry->path()))
            found.push_back({utf8Path(entry->path()), std::nullopt});
    }
    if (error)
        found.push_back({utf8Path(folder), error.message()});
}

}  // namespace

std::vector<CollectionEntry> collectImages(std::span<const char* const> paths)
{
    std::vector<CollectionEntry> entries;
    for (const char* path : paths) {
        std::error_code error;
        const fs::path named = systemPath(path);
        if (!fs::is_directory(named, error)) {
            entries.push_back({path, std::nullopt});  // checked whatever its name
            continue;
        }
        std::vector<CollectionEntry> found;
        walk(named, found);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        entries.insert(entries.end(), found.begin(), found.end());
    }
    return entries;
}

}  // namespace disklens
