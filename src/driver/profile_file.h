// The acceptance profile of --check --profile, read from its file before any
// image: a profile that cannot be read is a file error, one that says
// something this release cannot judge by a usage error that names the rule
// and where it stands.
#pragma once

#include "common/output.h"
#include "common/profile_facts.h"
#include "driver/command_line.h"

#include <optional>
#include <variant>

namespace disklens {

// The profile, or the status the run ends with once its message is written.
std::variant<Profile, int> readProfileFile(const char* path, Mode mode, Output& diagnostics);

}  // namespace disklens
