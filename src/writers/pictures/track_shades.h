// What a picture tells apart: one shade for each track and block, chosen the
// same way by the track grid and by the map.
#pragma once

#include "model/disk_model.h"

#include <array>

namespace disklens {

struct ShadeRow {
    Shade shade;
    const char* word;  // one lower-case word, which is also the map's class name
    char symbol;       // its character in the track grid
};

// In the order of Shade, which is the order of the grid's key.
inline constexpr std::array<ShadeRow, 7> shadeRows = {{
    {Shade::intact, "intact", '#'},
    {Shade::fuzzy, "fuzzy", 'F'},
    {Shade::protection, "protection", 'P'},
    {Shade::noise, "noise", '~'},
    {Shade::unformatted, "unformatted", '-'},
    {Shade::damaged, "damaged", 'X'},
    {Shade::missing, "missing", '.'},
}};

// A track's shade: its state, or for an intact track a protection density
// type before fuzzy bits (the flag or an element) before plain intact.
Shade trackShade(const TrackFacts& track);

// A block's shade: damaged when it or its whole track is, the shade of a
// noise track, fuzzy when it holds a fuzzy element, then the track's
// protection density type, then intact.
Shade blockShade(const TrackFacts& track, std::size_t block);

const ShadeRow& shadeRowOf(Shade shade);
// One lower-case word: "intact", "fuzzy", "protection", ...
const char* shadeName(Shade shade);

}  // namespace disklens
