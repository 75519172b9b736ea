// The JSON family: the JSON listing and the text helpers every JSON output
// writes its strings, paths and bytes with.
#pragma once

#include "listeners/json/json_listing.h"
#include "listeners/json/json_text.h"
