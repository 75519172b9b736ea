// The report of a comparison: a first line with the word, both paths and
// what differs, then a line per image that is damaged and per differing
// track; or, for programs, a "comparison" object and a "track_difference"
// object per differing track.
#pragma once

#include "common/output.h"
#include "content/content_comparison.h"

#include <cstddef>

namespace disklens {

// The text report names the first `tracksShown` differing tracks, then counts the rest.
inline constexpr std::size_t tracksShown = 20;
// A track's line names its first differences, then counts the rest.
inline constexpr std::size_t differencesShown = 3;

void writeComparison(Output& out, const ImageSide& first, const ImageSide& second, const Comparison& comparison);
void writeComparisonJson(Output& out, const ImageSide& first, const ImageSide& second, const Comparison& comparison,
                         bool fuzzyPayloads);

}  // namespace disklens
