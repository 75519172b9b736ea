// The map: one self-contained SVG picture of the disk. One disc per head,
// side by side; one ring per cylinder, cylinder 0 outermost; each ring split
// into its blocks' data and gap arcs in proportion to their bits, clockwise
// from the track's start, with the index at 3 o'clock. The image's name, its
// headline, whether it is damaged and a legend are always in the picture, and
// every ring and arc has a title a browser shows on hover. Printable ASCII
// only, no script, no external reference, the same bytes for the same image.
#pragma once

#include "common/output.h"
#include "model/disk_model.h"

namespace disklens {

void writeSvgMap(Output& out, const DiskFacts& disk);

}  // namespace disklens
