// Text for a Windows console. A console shows UTF-16; bytes written to it are
// read in its code page (437 or 850 by default), so UTF-8 names would show
// garbled. The tool's text is UTF-8 everywhere, and goes over to a console as
// UTF-16, without changing the console's code page for the programs after it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace disklens {

bool isConsole(std::FILE* file);

// Writes UTF-8 `text` after the bytes held in `unfinished`. A sequence that
// `text` leaves incomplete waits there for the rest, unless `last` is set.
bool writeConsole(std::FILE* file, std::string& unfinished, std::string_view text, bool last);

}  // namespace disklens
