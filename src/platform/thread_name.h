// Names for the tool's own threads, as debuggers, profilers and /proc show them.
#pragma once

#include <functional>
#include <thread>

namespace disklens {

// Starts `work` on a thread that bears `name` (at most 15 characters) from
// its first instruction: the calling thread takes the name while it starts
// the thread, which inherits it, and then takes its own back. Where the
// system keeps no names, a thread like any other. Throws as std::thread does.
std::thread namedThread(const char* name, std::function<void()> work);

}  // namespace disklens
