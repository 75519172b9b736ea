// The files a collection check reads: each path named that is not a folder,
// and in each folder, recursively and without following links, the regular
// files whose names end in ".vqd" in any case; in byte order of their paths.
#pragma once

#include <string>
#include <vector>

namespace benchtiming {

std::vector<std::string> imageFiles(const std::vector<std::string>& paths);

}  // namespace benchtiming
