// The pictures of a disk, drawn from the disk model: the shades and words
// they share, the track table and the SVG map.
#pragma once

#include "listeners/model/disk_model.h"
#include "reports/pictures/disk_summary.h"
#include "reports/pictures/svg_map.h"
#include "reports/pictures/track_json.h"
#include "reports/pictures/track_shades.h"
#include "reports/pictures/track_table.h"
