// Names for the tool's own threads, as debuggers, profilers and /proc show them.
#pragma once

#include <thread>

namespace disklens {

// Names `thread` from the thread that made it, so that the name is there
// from the start; `name` is at most 15 characters. Where the system keeps
// no names, nothing happens.
void nameThread(std::thread& thread, const char* name);

}  // namespace disklens
