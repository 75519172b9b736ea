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

struct Listing {
    std::vector<FolderEntry> entries;
    std::error_code error;  // what ended the reading, if anything did
};

Listing listingOf(const std::string& folder, WalkEvidence& evidence)
{
    Listing listing;
    listing.error = readFolder(folder, listing.entries);
    if (listing.error)
        evidence.failed(folder);
    else
        evidence.read(folder);
    return listing;
}

CollectionEntry unreadableFolder(std::string path, Unreadable why)
{
    why.folder = true;
    return CollectionEntry::unreadable(std::move(path), why);
}

// What a folder's entry stands for in the order of the paths: an image, a
// folder's contents (its name and then a separator), or a folder's error
// (where a file of its name would be). The paths under a folder all begin
// with the folder's own, so their order is that of these keys.
struct Part {
    enum What { image, contents, error };
    std::string key;
    const FolderEntry* entry;
    What what;
    Listing listing{};
};

// Appends the entries under `folder`, whose listing has been read, in byte
// order of their paths, with no sort of the paths themselves: each folder's
// listing is read as its parent is walked, so that its error, if it has
// one, takes its place in that order.
void walk(const std::string& folder, const Listing& listing, std::vector<CollectionEntry>& found,
          WalkEvidence& evidence)
{
    std::vector<Part> parts;
    for (const FolderEntry& entry : listing.entries) {
        if (entry.kind == EntryKind::folder) {
            Listing inside = listingOf(childPath(folder, entry.name), evidence);
            if (inside.error)
                parts.push_back({entry.name, &entry, Part::error, {{}, inside.error}});
            parts.push_back({childPath(entry.name, ""), &entry, Part::contents, std::move(inside)});
        } else if (namesImage(entry.name)) {  // a link to a folder is not followed: no loop, and nothing counted twice
            parts.push_back({entry.name, &entry, Part::image});
        }
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.key < b.key; });
    for (const Part& part : parts) {
        std::string path = childPath(folder, part.entry->name);
        if (part.what == Part::contents)
            walk(path, part.listing, found, evidence);
        else if (part.what == Part::error)
            found.push_back(unreadableFolder(std::move(path), {UnreadableKind::systemError, part.listing.error}));
        else if (part.entry->kind == EntryKind::regular)
            found.push_back(CollectionEntry::file(std::move(path), true));
        else if (part.entry->kind == EntryKind::other)
            found.push_back(CollectionEntry::unreadable(std::move(path), Unreadable{UnreadableKind::notRegularFile}));
        else
            addLinkedEntry(std::move(path), found);
    }
}

// A path with each of its separators as '/', so that a folder is met however
// a path spells the separators (Windows takes '\\' and '/' alike).
std::string withOneSeparator(std::string_view path)
{
    std::string same(path);
    std::replace_if(same.begin(), same.end(), isSeparator, '/');
    return same;
}

}  // namespace

void WalkEvidence::read(const std::string& folder)
{
    read_.insert(withOneSeparator(childPath(folder, "")));
}

void WalkEvidence::failed(const std::string& folder)
{
    failed_.insert(withOneSeparator(childPath(folder, "")));
}

bool WalkEvidence::showsAbsent(std::string_view given) const
{
    const std::string path = withOneSeparator(given);
    for (std::size_t end = path.size(); end > 0; --end) {
        if (path[end - 1] != '/')
            continue;
        const std::string_view folder = std::string_view(path).substr(0, end);
        if (failed_.contains(folder))
            return false;
        if (read_.contains(folder))
            return true;
    }
    return false;
}

void collectImages(const std::string& path, std::vector<CollectionEntry>& entries, WalkEvidence& evidence)
{
    std::error_code error;
    const fs::file_status status = fs::status(systemPath(path), error);
    if (!fs::is_directory(status)) {
        // Checked whatever its name or kind: a FIFO named here is read, as the user may mean it.
        entries.push_back(CollectionEntry::file(path, fs::is_regular_file(status)));
        return;
    }
    const std::size_t first = entries.size();
    const Listing listing = listingOf(path, evidence);
    // The folder's own path comes before every path in it.
    if (listing.error)
        entries.push_back(unreadableFolder(path, {UnreadableKind::systemError, listing.error}));
    walk(path, listing, entries, evidence);
    if (entries.size() == first)
        entries.push_back(unreadableFolder(path, {UnreadableKind::noImagesInFolder}));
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
