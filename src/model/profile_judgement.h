// An image judged by an acceptance profile, from the disk model's facts: the
// rules it breaks, each with what was found. A file that is no image is not
// judged; a damaged image is, so that what else it breaks is known too.
#pragma once

#include "common/profile_facts.h"
#include "model/disk_model.h"

namespace disklens {

ProfileResult judgeByProfile(const Profile& profile, const DiskFacts& disk);

// The cylinder and head range the profile rules judge: the one INFO
// declares, or else the one the recorded tracks span; nothing for neither.
struct JudgedRange {
    std::uint64_t firstCylinder, lastCylinder, firstHead, lastHead;
};
std::optional<JudgedRange> judgedRangeOf(const DiskFacts& disk);

// What an image shows of the states the track state rule names, inside the
// declared range: nothing for an intact or damaged track.
std::optional<ProfileTrackState> profileStateOf(const TrackFacts& track);

}  // namespace disklens
