#include "platform/processor_load.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace disklens {
namespace {

// The threads running or ready to run, the caller's among them.
std::optional<unsigned> runnableThreads()
{
#if defined(__linux__)
    // The fourth field of /proc/loadavg, "running/all", is counted at the
    // moment it is read, where the load averages trail by a minute.
    std::FILE* const file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr)
        return std::nullopt;
    unsigned running = 0;
    const int fields = std::fscanf(file, "%*f %*f %*f %u/", &running);
    std::fclose(file);
    if (fields != 1 || running == 0)
        return std::nullopt;
    return running;
#else
    // Elsewhere only the average over the last minute, with the caller in it.
    double average = 0;
    if (::getloadavg(&average, 1) != 1 || average < 0)
        return std::nullopt;
    return static_cast<unsigned>(average + 0.5) + 1;
#endif
}

}  // namespace

std::optional<unsigned> idleProcessors()
{
    const unsigned processors = std::thread::hardware_concurrency();
    const std::optional<unsigned> runnable = runnableThreads();
    if (processors == 0 || !runnable)
        return std::nullopt;
    return *runnable >= processors ? 0 : processors - *runnable;
}

}  // namespace disklens
