/*
 * Counts the bytes in use under one mutex. acquire blocks until its request may go on, then adds
 * it; release subtracts and wakes every waiter to test again.
 */
#include "common/block_budget.h"

#include "platform/physical_memory.h"

#include <algorithm>

namespace disklens {

void BlockBudget::acquire(std::uint64_t bytes, std::uint64_t held)
{
    std::unique_lock<std::mutex> guard(lock_);
    const auto mayGo = [&](std::uint64_t othersWaiting) {
        const std::uint64_t others = held_ - held;
        return held_ + bytes <= limit_ || others == 0 || (held > 0 && othersWaiting == others);
    };
    if (!mayGo(heldByWaiters_)) {
        heldByWaiters_ += held;
        ++waiting_;
        // These bytes now count as waiting, which may let another growing holder go on.
        if (held > 0)
            changed_.notify_all();
        // Its own bytes are left out, as the test is about the others.
        changed_.wait(guard, [&] { return mayGo(heldByWaiters_ - held); });
        --waiting_;
        heldByWaiters_ -= held;
    }
    held_ += bytes;
}

void BlockBudget::release(std::uint64_t bytes)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

unsigned BlockBudget::waiting() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
}

std::uint64_t checkBlockBudget()
{
    constexpr std::uint64_t mostBytes = std::uint64_t{1} << 30;
    const std::uint64_t memory = physicalMemory();
    // A size of 0 gives the full 1 GiB.
    return memory == 0 ? mostBytes : std::min(mostBytes, memory / 4);
}

}  // namespace disklens
