// Small damaged and hostile images, one for each way a file can go wrong:
// seeds for the fuzz target, so that it starts from every error path.
#pragma once

#include "examples/example_images.h"

#include <vector>

namespace vqdbuild {

std::vector<ExampleImage> hostileImages();

}  // namespace vqdbuild
