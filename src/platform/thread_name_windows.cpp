#include "platform/thread_name.h"

namespace disklens {

// Thread descriptions need Windows 10: the tool runs on older systems too.
std::thread namedThread(const char*, std::function<void()> work)
{
    return std::thread(std::move(work));
}

}  // namespace disklens
