// The images a collection check covers: every path named, and in every
// folder named, the entries whose names end in ".vqd" (any case), found
// recursively without following links into other folders.
#pragma once

#include "common/verdict_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace disklens {

struct CollectionEntry {
    std::string path;
    // Why it is not to be opened: a folder that could not be read or holds no
    // image, or what the walk found in place of a file (a dangling link, a FIFO).
    std::optional<Unreadable> error;
    std::optional<std::uint64_t> size;  // a regular file's, found without opening it
};

// Appends what `path` names: itself, or the entries the walk finds in the
// folder, in byte order of their paths, or the folder itself when there are
// none.
void collectImages(const std::string& path, std::vector<CollectionEntry>& entries);

}  // namespace disklens
