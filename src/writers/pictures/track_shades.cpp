/*
 * Tests the conditions in order of precedence, so the first that holds hides the rest: a fuzzy
 * block on a noise track comes out as noise.
 */
#include "writers/pictures/track_shades.h"

namespace disklens {

Shade trackShade(const TrackFacts& track)
{
    return track.shade();
}

Shade blockShade(const TrackFacts& track, std::size_t block)
{
    if (track.wholeTrackSuspect || track.problemOf(block) != nullptr)
        return Shade::damaged;
    if (track.state == TrackState::noise)
        return Shade::noise;
    if (track.blocks[block].fuzzyElements != 0)
        return Shade::fuzzy;
    return track.protection() ? Shade::protection : Shade::intact;
}

}  // namespace disklens
