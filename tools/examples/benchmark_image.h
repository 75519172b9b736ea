// A large, realistic image for measuring throughput: tracks of 11 blocks,
// each a sync element and a 1,088-byte data element with two size bytes, gap
// streams with forward and backward lists (encoder type 2), one IMGE record
// before each DATA record, data keys reused modulo 256.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vqdbuild {

struct BenchmarkVariant {
    bool fuzzy = false;  // every sector a fuzzy element, each of which raises an alarm
    // In INFO: images of other ids hold the same content and differ only in their description.
    std::uint32_t userId = 0;
};

// Writes tracks until the image holds at least `minimumBytes`; returns false
// on a write error.
bool writeBenchmarkImage(std::FILE* file, std::uint64_t minimumBytes, BenchmarkVariant variant = {});

// The same tracks on exactly `cylinders` cylinders and two heads, as INFO
// says: a disk of realistic size, for measuring the map.
bool writeBenchmarkDisk(std::FILE* file, std::uint32_t cylinders);

}  // namespace vqdbuild
