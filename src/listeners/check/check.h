// The collection check family: the verdict on one image and the report that
// gives every image its line or object.
#pragma once

#include "listeners/check/check_report.h"
#include "listeners/check/verdict.h"
