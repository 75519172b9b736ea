/*
 * Sets the name through the thread's native pthread handle on Linux; elsewhere it leaves both
 * arguments unused.
 */
#include "platform/thread_name.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace disklens {

void nameThread(std::thread& thread, const char* name)
{
#if defined(__linux__)
    pthread_setname_np(thread.native_handle(), name);
#else
    static_cast<void>(thread);
    static_cast<void>(name);
#endif
}

}  // namespace disklens
