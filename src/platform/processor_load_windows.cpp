#include "platform/processor_load.h"

namespace disklens {

// Windows counts busy time (GetSystemTimes) only between two samples a
// clock tick or more apart, longer than the reading ahead would save on an
// image read at once: the processors' load is not known.
std::optional<unsigned> idleProcessors()
{
    return std::nullopt;
}

}  // namespace disklens
