// How a fuzz input is laid out, shared by the fuzz target and the generator
// of its seeds: one byte of options (bit 0 -d, bit 1 -i, bit 2 -n) whose top
// five bits give the length of the path that follows, then the image.
#pragma once

#include "builder/image_builder.h"
#include "common/run_options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vqdbuild {

struct FuzzInput {
    disklens::RunOptions options;
    std::string_view path;
    std::span<const std::uint8_t> image;
};

FuzzInput parseFuzzInput(std::span<const std::uint8_t> data);

// A seed; the path is cut to 31 bytes.
Bytes fuzzSeed(disklens::RunOptions options, std::string_view path, const Bytes& image);

}  // namespace vqdbuild
