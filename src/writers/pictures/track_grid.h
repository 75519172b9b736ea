// The compact form of a disk's tracks that --check carries for the report's
// strip: the --tracks grid's symbols for the pictures' window.
#pragma once

#include "model/disk_model.h"

#include <optional>

namespace disklens {

// Nothing when the model has no track in its window.
std::optional<TrackGrid> trackGridOf(const DiskFacts& disk);

}  // namespace disklens
