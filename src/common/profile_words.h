// The names and words of an acceptance profile's rules and track states: the
// JSON names a profile file and a report give them, and the words of a
// --check line. One table each, in enum order.
#pragma once

#include "common/profile_facts.h"

#include <optional>
#include <string_view>

namespace disklens {

// As a profile file and a report name the rule: "cylinders", "track_states", ...
const char* jsonNameOf(ProfileRule rule);
// As a --check line names it: "cylinders", "track state", ...
const char* wordOf(ProfileRule rule);
// As the report page names it alone, in its filter: "density types", "required records", ...
const char* labelOf(ProfileRule rule);
std::optional<ProfileRule> profileRuleNamed(std::string_view jsonName);

// How an image fared: "passed", "broken", "not_judged"; in words "passed", "broken", "not judged".
const char* jsonNameOf(ProfileOutcome outcome);
const char* wordOf(ProfileOutcome outcome);

// "unformatted", "noise", "missing", "fuzzy", "protection": one word, in JSON and in text alike.
const char* nameOf(ProfileTrackState state);
std::optional<ProfileTrackState> profileTrackStateNamed(std::string_view name);

// This release's version of the profile files it reads and writes.
inline constexpr unsigned profileVersion = 1;

}  // namespace disklens
