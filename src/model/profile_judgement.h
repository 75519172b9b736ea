// An image judged by an acceptance profile: the rules it breaks, each with
// what was found, from the facts the rules read (ProfileFacts), which the
// disk model gives for --check and a saved report gives back for --report.
// A file that is no image is not judged; a damaged image is, so that what
// else it breaks is known too.
#pragma once

#include "common/profile_facts.h"
#include "model/disk_model.h"

namespace disklens {

ProfileResult judgeByProfile(const Profile& profile, const ProfileFacts& facts);

// What the rules read of the disk model.
ProfileFacts profileFactsOf(const DiskFacts& disk);

// What an image shows of the states the track state rule names: nothing for
// an intact or damaged track.
std::optional<ProfileTrackState> profileStateOf(Shade shade);

}  // namespace disklens
