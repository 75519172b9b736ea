// A collection of plausible images for checking whole folders: most of them
// clean, some with things worth noting, some damaged in every way an image
// can be, a few that are not images at all, spread over two folders with a
// link that loops back, and a manifest of the verdict each should get.
#pragma once

#include "builder/image_builder.h"

#include <cstdint>
#include <string>

namespace vqdbuild {

struct CollectionMember {
    std::string verdict;  // the verdict a check must give it: "OK", "NOTES", "DAMAGED" or "UNREADABLE"
    std::string what;     // what it holds, as the manifest says
    Bytes bytes;
};

// Image `index` of every collection, the same for any count.
CollectionMember collectionMember(std::uint64_t index);

// Writes `count` images under `directory` and `directory`/manifest.txt, one
// line per image: "VERDICT path (what it holds)". Returns false on a write error.
bool writeCollection(const std::string& directory, std::uint64_t count);

}  // namespace vqdbuild
