// The images a collection check covers: every path named, and in every
// folder named, the files whose names end in ".vqd" (any case), found
// recursively without following links into other folders.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace disklens {

struct CollectionEntry {
    std::string path;
    std::optional<std::string> error;  // a folder that could not be read, and why
};

// In the order of the paths named; within a folder, in byte order of the paths.
std::vector<CollectionEntry> collectImages(std::span<const char* const> paths);

}  // namespace disklens
