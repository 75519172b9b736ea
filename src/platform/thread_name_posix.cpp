#include "platform/thread_name.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace disklens {

void nameThisThread(const char* name)
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    static_cast<void>(name);
#endif
}

}  // namespace disklens
