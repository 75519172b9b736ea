/*
 * Lists a folder in one pass, taking each entry's kind from the listing itself and asking the file
 * system only where the listing leaves it unknown. readFolder runs the loop and kindOf classifies
 * each entry, turning to kindOfMode when it had to fetch the mode. Entries are appended, so what
 * the caller's vector already held stays.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace disklens {
namespace {

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::regular;
    if (S_ISDIR(mode))
        return EntryKind::folder;
    if (S_ISLNK(mode))
        return EntryKind::link;
    return EntryKind::other;
}

// Some file systems leave the kind out: one look at the entry itself, not through a link.
EntryKind kindOf(DIR* folder, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::regular;
    case DT_DIR:
        return EntryKind::folder;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN: {
        struct stat status {};
        // The name is resolved against the open folder, so no path has to be joined for it.
        if (::fstatat(::dirfd(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::link;  // gone, or hidden: the walk's own look says why
        return kindOfMode(status.st_mode);
    }
    default:
        return EntryKind::other;
    }
}

}  // namespace

std::string childPath(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    // "/" and "etc" give "/etc", "a" and "b" give "a/b", and an empty folder leaves the name
    // alone.
    if (!folder.empty() && folder.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool isSeparator(char character)
{
    return character == '/';
}

std::error_code readFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return {errno, std::generic_category()};
    std::error_code error;
    for (;;) {
        // A null from readdir means the end or a failure, and only errno tells which; it is
        // cleared on each turn because kindOf may have set it.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0)
                error = {errno, std::generic_category()};
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        entries.push_back({entry->d_name, kindOf(listing, *entry)});
    }
    ::closedir(listing);
    return error;
}

}  // namespace disklens
