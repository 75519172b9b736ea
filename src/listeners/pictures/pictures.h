// The pictures of a disk, drawn from the disk model: the shades and words
// they share, the track table and the SVG map.
#pragma once

#include "listeners/model/disk_model.h"
#include "listeners/pictures/disk_summary.h"
#include "listeners/pictures/svg_map.h"
#include "listeners/pictures/track_json.h"
#include "listeners/pictures/track_shades.h"
#include "listeners/pictures/track_table.h"
