// The images a collection check covers: every path named, and in every
// folder named, the entries whose names end in ".vqd" (any case), found
// recursively without following links into other folders.
#pragma once

#include "common/verdict_facts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace disklens {

struct CollectionEntry {
    std::string path;
    // Why it is not to be opened: a folder that could not be read or holds no
    // image, or what the walk found in place of a file (a dangling link, a FIFO).
    std::optional<Unreadable> error;
    // Found to be a regular file without opening it: it is opened without
    // waiting, and it is what the guards against writing into an image look at.
    bool regular = false;
    std::optional<std::uint64_t> size;  // a regular file's, once findSizes has looked

    static CollectionEntry file(std::string path, bool regular)
    {
        CollectionEntry entry;
        entry.path = std::move(path);
        entry.regular = regular;
        return entry;
    }
    static CollectionEntry unreadable(std::string path, Unreadable why)
    {
        CollectionEntry entry;
        entry.path = std::move(path);
        entry.error = why;
        return entry;
    }
};

// Which folders a walk read whole and which it could not read: what tells an
// image that is gone from one the walk did not see.
class WalkEvidence {
public:
    void read(const std::string& folder);
    void failed(const std::string& folder);
    // The deepest folder on `path` that the walk met was read whole: had the
    // path been there, the walk would have found it. False when that folder
    // could not be read, or the path lies under no folder walked.
    bool showsAbsent(std::string_view given) const;

private:
    // Each folder as the paths in it begin: with its separator.
    std::set<std::string, std::less<>> read_;
    std::set<std::string, std::less<>> failed_;
};

// Appends what `path` names: itself, or the entries the walk finds in the
// folder, in byte order of their paths, or the folder itself when there are
// none. The walk takes each entry's kind from its folder, and looks at none
// but the links named like images; `evidence` learns each folder it read or
// could not read.
void collectImages(const std::string& path, std::vector<CollectionEntry>& entries, WalkEvidence& evidence);

// Calls `look(index)` for every index below `count`, on up to `threads`
// threads, the caller's among them, until one returns true: whether one did.
bool lookAtEach(std::size_t count, unsigned threads, const std::function<bool(std::size_t index)>& look);

// The size of every regular entry, on up to `threads` threads.
void findSizes(std::vector<CollectionEntry>& entries, unsigned threads);

}  // namespace disklens
