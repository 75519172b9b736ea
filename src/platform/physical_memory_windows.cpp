/*
 * Asks the system for its memory status, a call that fails unless dwLength is set first.
 */
#include "platform/physical_memory.h"

#include <windows.h>

namespace disklens {

std::uint64_t physicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) != 0 ? status.ullTotalPhys : 0;
}

}  // namespace disklens
