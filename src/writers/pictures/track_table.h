// The --tracks text: the headline and verdict, one line per track (a run of
// tracks that agree in all but their number shares one line, and a run of
// missing tracks is one line however long), then a grid of the sides,
// cylinders across and heads down, with its key and, when tracks lie outside
// it, what it shows.
#pragma once

#include "common/output.h"
#include "model/disk_model.h"

namespace disklens {

void writeTrackTable(Output& out, const DiskFacts& disk);

}  // namespace disklens
