// The facts a profile's rules read, given back by a saved verdict object
// (its "profile_facts", "verdict" and "size"), so that --report --profile
// judges a saved report by the one judgement --check gives. A verdict
// object without them, or with facts that do not hold together, gives none:
// its image is not judged.
#pragma once

#include "common/profile_facts.h"
#include "readers/json_reader.h"

#include <optional>

namespace disklens {

std::optional<ProfileFacts> savedProfileFacts(const JsonValue& verdict);

}  // namespace disklens
