// The pictures of a disk, drawn from the disk model: the shades and words
// they share, the track table and the SVG map.
#pragma once

#include "model/disk_model.h"
#include "writers/pictures/disk_summary.h"
#include "writers/pictures/svg_map.h"
#include "writers/pictures/track_json.h"
#include "writers/pictures/track_shades.h"
#include "writers/pictures/track_table.h"
