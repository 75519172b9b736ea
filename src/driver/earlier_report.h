// --against: the saved reports of the earlier check (one, or the parts of
// one night joined), read whole before anything is checked or written.
#pragma once

#include "common/output.h"
#include "driver/command_line.h"
#include "readers/earlier_check.h"

#include <vector>

namespace disklens {

// Reads the reports at `paths` into `earlier` and joins them: statusSuccess,
// or the status of the file or usage error whose message `diagnostics` got.
int readEarlierReports(const std::vector<const char*>& paths, Mode mode, Output& diagnostics, EarlierCheck& earlier);

}  // namespace disklens
