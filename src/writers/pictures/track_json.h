// --tracks --json: the track table for programs, as JSON Lines: one
// "track_state" object per recorded track and per run of missing tracks, in
// the table's order, then the image's "verdict" object, as --check --json
// writes it.
#pragma once

#include "common/output.h"
#include "model/disk_model.h"

namespace disklens {

void writeTrackStatesJson(Output& out, const DiskFacts& disk);

}  // namespace disklens
