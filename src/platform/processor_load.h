// How busy the processors are now, so that work that only pays on idle
// processors (reading one large image ahead) is left out where they are not.
#pragma once

#include <optional>

namespace disklens {

// The processors that no thread but the caller's is running on or waiting
// for, at this moment; nothing where the system does not say.
std::optional<unsigned> idleProcessors();

}  // namespace disklens
