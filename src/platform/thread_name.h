// Names for the tool's own threads, as debuggers, profilers and /proc show them.
#pragma once

namespace disklens {

// Names the calling thread; `name` is at most 15 characters. Where the
// system keeps no names, nothing happens.
void nameThisThread(const char* name);

}  // namespace disklens
