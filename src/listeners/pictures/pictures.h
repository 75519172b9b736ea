// The pictures of a disk: the track model they are drawn from, the shades
// and words they share, the track table and the SVG map.
#pragma once

#include "listeners/pictures/disk_summary.h"
#include "listeners/pictures/svg_map.h"
#include "listeners/pictures/track_map.h"
#include "listeners/pictures/track_shades.h"
#include "listeners/pictures/track_table.h"
