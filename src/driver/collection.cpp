#include "driver/collection.h"

#include "platform/files.h"
#include "platform/folders.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

namespace disklens {
namespace {

namespace fs = std::filesystem;

// Its extension, as std::filesystem finds it (a name that begins with its only dot has none), is ".vqd" in any case.
bool namesImage(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return false;
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? character + 32 : character; });
    return extension == ".vqd";
}

// A link named like an image, looked at through the link. Only regular files
// are opened: a FIFO would block the check until someone wrote to it, and a
// device would be read forever.
void addLinkedEntry(std::string path, std::vector<CollectionEntry>& found)
{
    std::error_code error;
    const fs::file_status status = fs::status(systemPath(path), error);  // through links
    if (error)
        found.push_back(CollectionEntry::unreadable(std::move(path), Unreadable{UnreadableKind::systemError, error}));
    else if (fs::is_regular_file(status))
        found.push_back(CollectionEntry::file(std::move(path), true));
    else if (!fs::is_directory(status))  // a link to a folder is passed over, as every link to one is
        found.push_back(CollectionEntry::unreadable(std::move(path), Unreadable{UnreadableKind::notRegularFile}));
}

void walk(const std::string& folder, std::vector<CollectionEntry>& found)
{
    std::vector<FolderEntry> listed;
    const std::error_code error = readFolder(folder, listed);
    const fs::path base = systemPath(folder);
    for (FolderEntry& entry : listed) {
        // A link to a folder is not followed: no loop, and nothing counted twice.
        if (entry.kind != EntryKind::folder && !namesImage(entry.name))
            continue;
        std::string path = utf8Path(base / systemPath(entry.name));
        if (entry.kind == EntryKind::folder)
            walk(path, found);
        else if (entry.kind == EntryKind::regular)
            found.push_back(CollectionEntry::file(std::move(path), true));
        else if (entry.kind == EntryKind::other)
            found.push_back(CollectionEntry::unreadable(std::move(path), Unreadable{UnreadableKind::notRegularFile}));
        else
            addLinkedEntry(std::move(path), found);
    }
    if (error)
        found.push_back(CollectionEntry::unreadable(folder, Unreadable{UnreadableKind::systemError, error}));
}

}  // namespace

void collectImages(const std::string& path, std::vector<CollectionEntry>& entries)
{
    std::error_code error;
    const fs::file_status status = fs::status(systemPath(path), error);
    if (!fs::is_directory(status)) {
        // Checked whatever its name or kind: a FIFO named here is read, as the user may mean it.
        entries.push_back(CollectionEntry::file(path, fs::is_regular_file(status)));
        return;
    }
    const std::size_t first = entries.size();
    walk(path, entries);
    if (entries.size() == first)
        entries.push_back(CollectionEntry::unreadable(path, Unreadable{UnreadableKind::noImagesInFolder}));
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
}

bool lookAtEach(std::size_t count, unsigned threads, const std::function<bool(std::size_t index)>& look)
{
    // In runs of indices, so that the threads seldom meet at the counter.
    constexpr std::size_t run = 64;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> found{false};
    const auto lookAtRuns = [&] {
        for (std::size_t first = next.fetch_add(run); first < count && !found; first = next.fetch_add(run))
            for (std::size_t index = first; index < std::min(first + run, count) && !found; ++index)
                if (look(index))
                    found = true;
    };
    const std::size_t wanted = std::min<std::size_t>(threads, (count + run - 1) / run);
    std::vector<std::thread> helpers;
    for (std::size_t helper = 1; helper < wanted; ++helper) {
        try {
            helpers.emplace_back(lookAtRuns);
        } catch (const std::system_error&) {
            break;  // the threads there are look at them all
        }
    }
    lookAtRuns();
    for (std::thread& helper : helpers)
        helper.join();
    return found;
}

void findSizes(std::vector<CollectionEntry>& entries, unsigned threads)
{
    lookAtEach(entries.size(), threads, [&](std::size_t index) {
        CollectionEntry& entry = entries[index];
        std::error_code error;
        const std::uintmax_t size = entry.regular ? fs::file_size(systemPath(entry.path), error) : 0;
        if (entry.regular && !error)
            entry.size = size;
        return false;
    });
}

}  // namespace disklens
