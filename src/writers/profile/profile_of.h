// A profile that an image passes, written from the disk model's facts for a
// user to loosen by hand: its declared geometry, encoder, platforms, the
// density types and track states it holds, its extension records, and
// whether it has fuzzy elements, records of unknown kinds or zero padding.
#pragma once

#include "common/output.h"
#include "model/disk_model.h"

#include <string_view>

namespace disklens {

void writeProfileOf(Output& out, const DiskFacts& disk, std::string_view name);

}  // namespace disklens
