// The collection check family: the report that gives every image its line
// or object, from the verdict the disk model reached, and the manifest of
// the files' digests.
#pragma once

#include "writers/check/check_report.h"
#include "writers/check/manifest.h"
#include "writers/check/profile_report.h"
