// An acceptance profile read from its JSON file (schema/profile.schema.json)
// through the strict JSON reader: every rule checked for its type, its names
// and ranges that are not upside down, so that a profile that says something
// other than its author meant is refused rather than judged by.
#pragma once

#include "common/profile_facts.h"

#include <string>
#include <string_view>
#include <variant>

namespace disklens {

// The profile, or why it is none: "rules.cylinders.min: 80 is above max 79".
std::variant<Profile, std::string> readProfile(std::string_view text);

// A profile file is small; anything larger is not one.
inline constexpr std::size_t largestProfile = std::size_t{1} << 20;

}  // namespace disklens
