// Reading a folder: each entry's name with the kind the folder itself tells,
// so that a walk looks at no file one by one.
#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace disklens {

enum class EntryKind {
    regular,
    folder,  // a real folder, never a link to one
    other,   // a FIFO, a device, a socket
    link,    // a link, or what the folder does not tell: what it names must be looked at
};

struct FolderEntry {
    std::string name;  // UTF-8
    EntryKind kind;
};

// The path of the entry `name` of the folder at `folder`, as
// std::filesystem joins them: with the system's separator, unless the
// folder's path ends in one.
std::string childPath(const std::string& folder, const std::string& name);

// Whether `character` parts the names of a path on this system.
bool isSeparator(char character);

// Appends the entries of the folder at `folder` (UTF-8) ("." and ".." left out), in
// the system's order; the error that ended the reading, if one did, with
// the entries read before it kept.
std::error_code readFolder(const std::string& folder, std::vector<FolderEntry>& entries);

}  // namespace disklens
