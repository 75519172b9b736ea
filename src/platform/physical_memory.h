// How much memory the machine has, for budgets that must fit a small one.
#pragma once

#include <cstdint>

namespace disklens {

// The machine's physical memory in bytes, or 0 when the system does not say.
std::uint64_t physicalMemory();

}  // namespace disklens
