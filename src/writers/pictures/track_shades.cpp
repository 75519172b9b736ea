#include "writers/pictures/track_shades.h"
#include "common/table_order.h"

namespace disklens {
namespace {

static_assert(inEnumOrder(shadeRows, [](const ShadeRow& row) { return row.shade; }),
              "one row per shade, in the order of Shade");

}  // namespace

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

const ShadeRow& shadeRowOf(Shade shade)
{
    return shadeRows[static_cast<std::size_t>(shade)];
}

const char* shadeName(Shade shade)
{
    return shadeRowOf(shade).word;
}

}  // namespace disklens
