#include "platform/thread_name.h"

namespace disklens {

// Thread descriptions need Windows 10: the tool runs on older systems too.
void nameThread(std::thread&, const char*) {}

}  // namespace disklens
