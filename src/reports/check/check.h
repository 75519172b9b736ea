// The collection check family: the report that gives every image its line
// or object, from the verdict the disk model reached, and the manifest of
// the files' digests.
#pragma once

#include "reports/check/check_report.h"
#include "reports/check/manifest.h"
