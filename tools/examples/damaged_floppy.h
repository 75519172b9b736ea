// A bundled example of a damaged disk: 80 cylinders on two sides, 11 blocks a
// track, with one track of each kind a picture tells apart and one of each
// common way a track is damaged, cut short inside its last data block.
#pragma once

#include "examples/example_images.h"

namespace vqdbuild {

ExampleImage damagedFloppy();

}  // namespace vqdbuild
