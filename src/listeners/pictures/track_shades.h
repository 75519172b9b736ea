// What a picture tells apart: one shade for each track and block, chosen the
// same way by the track grid and by the map.
#pragma once

#include "listeners/model/disk_model.h"

#include <array>

namespace disklens {

enum class Shade { intact, fuzzy, protection, noise, unformatted, damaged, missing };

inline constexpr std::array<Shade, 7> allShades = {Shade::intact,      Shade::fuzzy,   Shade::protection, Shade::noise,
                                                   Shade::unformatted, Shade::damaged, Shade::missing};

// A track's shade: its state, or for an intact track a protection density
// type before fuzzy bits (the flag or an element) before plain intact.
Shade trackShade(const TrackFacts& track);

// A block's shade: damaged when it or its whole track is, the shade of a
// noise track, fuzzy when it holds a fuzzy element, then the track's
// protection density type, then intact.
Shade blockShade(const TrackFacts& track, std::size_t block);

// One lower-case word: "intact", "fuzzy", "protection", ...
const char* shadeName(Shade shade);

}  // namespace disklens
