// The JSON family: the JSON listing and the text helpers every JSON output
// writes its strings, paths and bytes with.
#pragma once

#include "common/json_text.h"
#include "listeners/json/json_listing.h"
