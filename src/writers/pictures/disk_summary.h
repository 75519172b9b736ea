// The words that head both pictures of a disk: what the image holds, and
// whether it is damaged.
#pragma once

#include "model/disk_model.h"

#include <cstdint>
#include <string>

namespace disklens {

// "84 cylinders (0-83), 2 heads (0-1), 168 tracks, 1848 blocks, encoder HVL (rev 1)"
std::string headline(const DiskFacts& disk);

// "No damage found"; "UNREADABLE: " and why, for a file that is not a VQD
// image; or "DAMAGED: " and how: the problems, the damaged tracks, why
// reading stopped early, the rules of the records broken, the first problem.
// With FirstProblemTrack::named, the first problem names its track and position
// when it lies on a track: "first problem on track 12.0 at 27663: ...".
enum class FirstProblemTrack { omitted, named };
std::string diskVerdict(const DiskFacts& disk, FirstProblemTrack firstProblemTrack = FirstProblemTrack::omitted);

// A track's density label, or "Unknown (N)" for a type this version does not know.
std::string densityWords(const TrackFacts& track);

// The tracks outside the pictures' window: recorded, and of INFO's range but
// missing. Neither count exceeds 2^64 - 1: the window holds a track.
struct UndrawnTracks {
    std::uint64_t recorded = 0;
    std::uint64_t missing = 0;

    bool any() const { return recorded != 0 || missing != 0; }
};
UndrawnTracks undrawnTracks(const DiskFacts& disk);

// "cylinders 0-127 and heads 0-1": what the pictures' window holds.
std::string windowWords(const DiskFacts& disk);

// What the pictures leave out, or empty: the tracks outside their window.
std::string undrawnNote(const DiskFacts& disk);

}  // namespace disklens
