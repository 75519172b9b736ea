// A collection of plausible images for checking whole folders: most of them
// clean, some with things worth noting, some damaged in every way an image
// can be, a few that are not images at all, spread over two folders with a
// link that loops back, and a manifest of the verdict each should get.
#pragma once

#include <cstddef>
#include <string>

namespace vqdbuild {

// Writes `count` images under `directory` and `directory`/manifest.txt, one
// line per image: "VERDICT path (what it holds)". Returns false on a write error.
bool writeCollection(const std::string& directory, std::size_t count);

}  // namespace vqdbuild
