// --against: the saved report of the earlier check, read whole before
// anything is checked or written.
#pragma once

#include "common/output.h"
#include "driver/command_line.h"
#include "readers/earlier_check.h"

namespace disklens {

// Reads the report at `path` into `earlier`: statusSuccess, or the status of
// the file or usage error whose message `diagnostics` got.
int readEarlierReport(const char* path, Mode mode, Output& diagnostics, EarlierCheck& earlier);

}  // namespace disklens
