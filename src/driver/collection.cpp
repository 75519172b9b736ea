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

std::optional<std::uint64_t> regularSize(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? std::nullopt : std::optional<std::uint64_t>(size);
}

// An entry named like an image. Only regular files are opened: a FIFO would
// block the check until someone wrote to it, and a device would be read forever.
void addNamedEntry(const fs::path& path, std::vector<CollectionEntry>& found)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);  // through links
    if (error)
        found.push_back({utf8Path(path), Unreadable{UnreadableKind::systemError, error}, std::nullopt});
    else if (fs::is_regular_file(status))
        found.push_back({utf8Path(path), std::nullopt, regularSize(path)});
    else if (!fs::is_directory(status))  // a link to a folder is passed over, as every link to one is
        found.push_back({utf8Path(path), Unreadable{UnreadableKind::notRegularFile}, std::nullopt});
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
        else if (namesImage(entry->path()))
            addNamedEntry(entry->path(), found);
    }
    if (error)
        found.push_back({utf8Path(folder), Unreadable{UnreadableKind::systemError, error}, std::nullopt});
}

}  // namespace

void collectImages(const std::string& path, std::vector<CollectionEntry>& entries)
{
    std::error_code error;
    const fs::path named = systemPath(path);
    const fs::file_status status = fs::status(named, error);
    if (!fs::is_directory(status)) {
        // Checked whatever its name or kind: a FIFO named here is read, as the user may mean it.
        entries.push_back({path, std::nullopt, fs::is_regular_file(status) ? regularSize(named) : std::nullopt});
        return;
    }
    const std::size_t first = entries.size();
    walk(named, entries);
    if (entries.size() == first)
        entries.push_back({path, Unreadable{UnreadableKind::noImagesInFolder}, std::nullopt});
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
}

}  // namespace disklens
