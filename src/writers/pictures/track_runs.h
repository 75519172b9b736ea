// Every track the image declares or holds, as the track table lists it: the
// recorded tracks one by one, and the tracks of INFO's range that no record
// gave in runs, in cylinder and head order. A range may declare 2^64 tracks,
// so a run is counted, never enumerated.
#pragma once

#include "model/disk_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace disklens {

// A recorded track, or a run of missing tracks from `first` to `last` that
// follow one another in the declared range with no recorded track between
// them (one outside the range included).
struct TrackRow {
    const TrackFacts* track;  // the recorded track; null for a run of missing tracks
    TrackId first;
    TrackId last;
    // The run's tracks after its first: its count less one, which fits in 64
    // bits even for a run of every one of the 2^64 tracks.
    std::uint64_t beyondFirst;
};

// The rows of `disk`, in cylinder and head order; the missing tracks the
// model holds inside the pictures' window lie inside the runs, and are not
// rows of their own.
std::vector<TrackRow> trackRows(const DiskFacts& disk);

// How many tracks the row holds, in decimal: "1", "236", up to "18446744073709551616".
std::string trackCount(const TrackRow& row);

}  // namespace disklens
