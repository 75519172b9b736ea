/*
 * Starts a thread and, on Linux, lends it the wanted name by renaming the caller for as long as
 * the thread is being made.
 */
#include "platform/thread_name.h"

#if defined(__linux__)
#include <array>

#include <pthread.h>
#endif

namespace disklens {

std::thread namedThread(const char* name, std::function<void()> work)
{
#if defined(__linux__)
    // Linux gives a new thread the name of the one that made it.
    std::array<char, 16> own{};
    const bool renamed = pthread_getname_np(pthread_self(), own.data(), own.size()) == 0 &&
                         pthread_setname_np(pthread_self(), name) == 0;
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (...) {
        // The caller's name is put back here too, since a failed start would otherwise leave it
        // under the new thread's name.
        if (renamed)
            pthread_setname_np(pthread_self(), own.data());
        throw;
    }
    if (renamed)
        pthread_setname_np(pthread_self(), own.data());
    return thread;
#else
    static_cast<void>(name);
    return std::thread(std::move(work));
#endif
}

}  // namespace disklens
