#include "writers/pictures/track_runs.h"

#include <optional>

namespace disklens {
namespace {

// The tracks of a declared range by their place in it, 0 for its first; the
// last place is at most 2^64 - 1.
class RangePlaces {
public:
    explicit RangePlaces(const DeclaredRange& range)
        : range_(range), heads_(std::uint64_t{range.maxHead} - range.minHead + 1),
          lastPlace_((std::uint64_t{range.maxCylinder} - range.minCylinder) * heads_ + (heads_ - 1))
    {}

    std::uint64_t lastPlace() const { return lastPlace_; }

    TrackId trackAt(std::uint64_t place) const
    {
        return {static_cast<std::uint32_t>(range_.minCylinder + place / heads_),
                static_cast<std::uint32_t>(range_.minHead + place % heads_)};
    }

    // The first place whose track does not come before `id` in cylinder and
    // head order; nothing when every track of the range does.
    std::optional<std::uint64_t> firstFrom(const TrackId& id) const
    {
        if (id.cylinder < range_.minCylinder)
            return 0;
        if (id.cylinder > range_.maxCylinder || (id.cylinder == range_.maxCylinder && id.head > range_.maxHead))
            return std::nullopt;
        const std::uint64_t cylinderStart = std::uint64_t{id.cylinder - range_.minCylinder} * heads_;
        if (id.head < range_.minHead)
            return cylinderStart;
        if (id.head > range_.maxHead)
            return cylinderStart + heads_;
        return cylinderStart + (id.head - range_.minHead);
    }

private:
    DeclaredRange range_;
    std::uint64_t heads_;
    std::uint64_t lastPlace_;
};

}  // namespace

std::vector<TrackRow> trackRows(const DiskFacts& disk)
{
    std::vector<TrackRow> rows;
    if (!disk.declared) {
        rows.reserve(disk.tracks.size());
        for (const TrackFacts& track : disk.tracks)
            rows.push_back({&track, track.id, track.id, 0});
        return rows;
    }
    const RangePlaces places(*disk.declared);
    const auto missing = [&](std::uint64_t first, std::uint64_t last) {
        rows.push_back({nullptr, places.trackAt(first), places.trackAt(last), last - first});
    };
    // The first place not yet accounted for, while one is left.
    std::optional<std::uint64_t> next = 0;
    for (const TrackFacts& track : disk.tracks) {
        if (track.state == TrackState::missing)
            continue;
        if (next) {
            const std::optional<std::uint64_t> from = places.firstFrom(track.id);
            // The missing tracks before this one, then what it leaves.
            if (from && *from > *next)
                missing(*next, *from - 1);
            else if (!from)
                missing(*next, places.lastPlace());
            const bool declared = disk.declared->holds(track.id);
            if (!from || (declared && *from == places.lastPlace()))
                next.reset();
            else
                next = declared ? *from + 1 : *from;
        }
        rows.push_back({&track, track.id, track.id, 0});
    }
    if (next)
        missing(*next, places.lastPlace());
    return rows;
}

std::string trackCount(const TrackRow& row)
{
    if (row.beyondFirst == UINT64_MAX)
        return "18446744073709551616";
    return std::to_string(row.beyondFirst + 1);
}

}  // namespace disklens
