/*
 * Joins paths and lists folders through std::filesystem, with systemPath and utf8Path converting
 * names on the way in and out. readFolder reports a directory as a folder only once isLink has
 * said it is no link.
 */
#include "platform/files.h"
#include "platform/folders.h"

#include <filesystem>

namespace disklens {

std::string childPath(const std::string& folder, const std::string& name)
{
    return utf8Path(systemPath(folder) / systemPath(name));
}

bool isSeparator(char character)
{
    return character == '/' || character == '\\';
}

// std::filesystem sees no links here: a folder is asked whether it is one.
std::error_code readFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(systemPath(folder), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code kind;
        // Kept when neither test below holds, a failed query included, so such an entry is left
        // for a closer look.
        EntryKind found = EntryKind::link;
        if (entry->is_directory(kind))
            found = isLink(entry->path()) ? EntryKind::link : EntryKind::folder;
        else if (entry->is_regular_file(kind))
            found = EntryKind::regular;
        entries.push_back({utf8Path(entry->path().filename()), found});
    }
    return error;
}

}  // namespace disklens
