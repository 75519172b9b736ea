// One allowance of memory for the data blocks that the jobs of a check hold
// at once: a decoded block costs its size, and a block of a gigabyte in
// every job at the same time would be one gigabyte a processor. A block that
// would pass the allowance waits until the others are released; a block
// alone may still take its own size.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace disklens {

class BlockBudget {
public:
    explicit BlockBudget(std::uint64_t bytes) : limit_(bytes) {}

    // Takes `bytes` more for a holder that already has `held`: waits while the
    // others' blocks leave no room for them. A holder that grows its block as
    // a pipe delivers it may go on past the allowance once every other holder
    // waits too, so that two growing blocks never wait for each other.
    void acquire(std::uint64_t bytes, std::uint64_t held);
    void release(std::uint64_t bytes);

    // The holders waiting now: a test sees by it that a holder waits, not
    // only that it has not yet gone on.
    unsigned waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;  // a block was released, or a holder began to wait
    std::uint64_t limit_;
    std::uint64_t held_ = 0;
    std::uint64_t heldByWaiters_ = 0;
    unsigned waiting_ = 0;
};

// The allowance of a check: 1 GiB, or a quarter of a smaller machine's memory.
std::uint64_t checkBlockBudget();

}  // namespace disklens
