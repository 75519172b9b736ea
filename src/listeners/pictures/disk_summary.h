// The words that head both pictures of a disk: what the image holds, and
// whether it is damaged.
#pragma once

#include "listeners/model/disk_model.h"

#include <string>

namespace disklens {

// "84 cylinders (0-83), 2 heads (0-1), 168 tracks, 1848 blocks, encoder HVL (rev 1)"
std::string headline(const DiskFacts& disk);

// "No damage found"; "UNREADABLE: " and why, for a file that is not a VQD
// image; or "DAMAGED: " and how: the problems, the damaged tracks, why
// reading stopped early, the rules of the records broken, the first problem.
// With `placeFirstProblem`, the first problem names its track and position
// when it lies on a track: "first problem on track 12.0 at 27663: ...".
std::string diskVerdict(const DiskFacts& disk, bool placeFirstProblem = false);

// A track's density label, or "Unknown (N)" for a type this version does not know.
std::string densityWords(const TrackFacts& track);

// What the picture leaves out, or empty: tracks recorded outside its window.
std::string undrawnNote(const DiskFacts& disk);

}  // namespace disklens
