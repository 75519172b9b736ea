// The bundled example images: small, plausible floppy images that show every
// kind of record, both descriptor forms and every kind of stream element.
#pragma once

#include "builder/image_builder.h"

#include <string>
#include <vector>

namespace vqdbuild {

struct ExampleImage {
    std::string name;  // file name under examples/
    Bytes bytes;
};

std::vector<ExampleImage> exampleImages();

// The option sets whose listings are kept next to each example, with the
// suffix of their file names.
struct ExampleListing {
    std::vector<std::string> options;
    std::string suffix;
};

std::vector<ExampleListing> exampleListings();

// Every example whose track table and map are kept next to it: the examples
// above and a damaged disk. The table's file ends in ".tracks.txt", the map's
// in ".svg", in place of ".vqd".
std::vector<ExampleImage> picturedExamples();

}  // namespace vqdbuild
