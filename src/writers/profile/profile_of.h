// A profile that an image passes, written from the facts the rules read for
// a user to loosen by hand: its geometry, encoder, platforms, the density
// types and track states it holds, its extension records, and whether it has
// fuzzy elements, records of unknown kinds or zero padding.
#pragma once

#include "common/output.h"
#include "common/profile_facts.h"

#include <string_view>

namespace disklens {

void writeProfileOf(Output& out, const ProfileFacts& facts, std::string_view name);

}  // namespace disklens
