/*
 * Reduces the disk's tracks to one shade per cell of the drawn window, head after head, each
 * head's cylinders side by side.
 */
#include "writers/pictures/track_grid.h"

#include "writers/pictures/track_shades.h"

namespace disklens {

std::optional<TrackGrid> trackGridOf(const DiskFacts& disk)
{
    const DrawnWindow& window = disk.window;
    if (window.cylinders == 0 || window.heads == 0)
        return std::nullopt;
    TrackGrid grid{window.firstCylinder, window.firstHead, window.cylinders, window.heads,
                   std::vector<GridCell>(std::size_t{window.cylinders} * window.heads)};
    // The window test keeps the unsigned subtractions from wrapping. With 80 cylinders, both
    // firsts 0, cylinder 5 of head 1 fills cell 85.
    for (const TrackFacts& track : disk.tracks)
        if (window.holds(track.id))
            grid.cells[std::size_t{track.id.head - window.firstHead} * window.cylinders +
                       (track.id.cylinder - window.firstCylinder)] = {GridCell::Holds::shade, trackShade(track)};
    return grid;
}

}  // namespace disklens
