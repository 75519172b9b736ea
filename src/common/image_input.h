// The image being listed, read front to back exactly once, from a file or
// from memory. The position counts the bytes really read, so it is also the
// file's size once the end has been reached.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace disklens {

struct ImageInput {
    std::FILE* file = nullptr;             // read from here when set
    std::span<const std::uint8_t> memory;  // otherwise from here
    std::uint64_t position = 0;
    bool atEnd = false;   // the end of the image was reached
    bool failed = false;  // a read error, not the end of the file
};

ImageInput fileInput(std::FILE* file);
ImageInput memoryInput(std::span<const std::uint8_t> bytes);

// Reads up to `count` bytes and returns how many arrived; once the end or an
// error has been met, nothing more is read.
std::size_t readInput(ImageInput& input, std::uint8_t* destination, std::size_t count);

// Reads `count` bytes into `buffer`, which grows only as bytes arrive: a length
// claimed by a damaged file costs no more memory than the file really holds.
// Returns true when all of them were read; `buffer` keeps what was.
bool readExactly(ImageInput& input, std::vector<std::uint8_t>& buffer, std::uint64_t count);

// Passes over `count` bytes; returns true when all of them were there.
bool skipExactly(ImageInput& input, std::uint64_t count);

}  // namespace disklens
