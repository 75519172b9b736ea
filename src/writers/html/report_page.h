// The report page: one HTML file that holds everything it shows (its style
// sheet, its script and the images' data), asks for nothing outside itself
// and says so in its Content-Security-Policy.
#pragma once

#include "common/output.h"
#include "readers/check_reports.h"

namespace disklens {

void writeReportPage(Output& out, const CheckCollection& collection);

}  // namespace disklens
