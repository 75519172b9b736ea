// Pieces of JSON that come from outside the tool, written so that every byte
// of the output is printable ASCII: strings with every other byte escaped,
// paths decoded as UTF-8, and bytes as hex.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <string_view>

namespace disklens {

// A JSON string of `bytes` taken one by one: quote and backslash escaped,
// every byte outside 0x20..0x7E written as \u00XX.
void writeJsonBytes(Output& out, std::string_view bytes);

// A JSON string of a path read as UTF-8: every character past ASCII as \u
// escapes, and every byte that is not part of valid UTF-8 as U+FFFD. Returns
// false when there was such a byte.
bool writeJsonPath(Output& out, std::string_view path);

// Two lower-case hex digits a byte, quoted.
void writeJsonHex(Output& out, StreamBytes bytes);

// A path as every object gives it: "path":"...","path_utf8":BOOL and, when
// the path is not UTF-8, "path_hex":"..." with its bytes exactly.
void writeJsonPathFields(Output& out, std::string_view path);

}  // namespace disklens
