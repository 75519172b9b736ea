// Text from outside the tool (a path, a name) made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace disklens {

// Every byte below 0x20, the byte 0x7F and every two-byte UTF-8 sequence of
// U+0080..U+009F (the C1 controls) becomes '?'; every other byte stays, so
// UTF-8 names show as they are.
std::string printablePath(std::string_view path);

}  // namespace disklens
