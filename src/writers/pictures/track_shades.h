// What a picture tells apart: one shade for each track and block, chosen the
// same way by the track grid and by the map (their words and symbols are
// the vocabulary's, common/verdict_words.h).
#pragma once

#include "common/verdict_words.h"
#include "model/disk_model.h"

namespace disklens {

// A track's shade: its state, or for an intact track a protection density
// type before fuzzy bits (the flag or an element) before plain intact.
Shade trackShade(const TrackFacts& track);

// A block's shade: damaged when it or its whole track is, the shade of a
// noise track, fuzzy when it holds a fuzzy element, then the track's
// protection density type, then intact.
Shade blockShade(const TrackFacts& track, std::size_t block);

}  // namespace disklens
