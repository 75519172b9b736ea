// Items handed from threads that fill them to one that uses them, in order,
// through a fixed ring of slots: what bounds the memory of a thread that
// hashes, writes or reads ahead of another. A producer claims the next slot
// (waiting while every slot is claimed and not yet given back), fills its
// item outside the lock and marks it filled; producers may fill theirs out
// of order. The consumer takes the slots in the order they were claimed,
// once filled, and gives each back when it is done with it, so that the
// slot's item (a buffer, say) is filled again.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

namespace disklens {

template <typename Item, std::size_t mostSlots>
class HandOff {
public:
    struct Claim {
        std::uint64_t sequence;  // its place in the order, from 0
        Item* item;
    };

    // At most `claims` slots are ever claimed: the producers end there. The
    // ring has `slots` of them (1 to mostSlots).
    explicit HandOff(std::uint64_t claims = std::numeric_limits<std::uint64_t>::max(), std::size_t slots = mostSlots)
        : claims_(claims), slots_(slots)
    {}
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // The next slot to fill, once one is free; none once every claim was
    // made or the hand-off is closed.
    std::optional<Claim> claim()
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return closed_ || claimed_ == claims_ || claimed_ < givenBack_ + slots_; });
        if (closed_ || claimed_ == claims_)
            return std::nullopt;
        const std::uint64_t sequence = claimed_++;
        return Claim{sequence, &slotOf(sequence).item};
    }

    void markFilled(std::uint64_t sequence)
    {
        {
            const std::lock_guard lock(mutex_);
            slotOf(sequence).filled = true;
        }
        filled_.notify_all();
    }

    // The next slot in order, once it is filled; none once the hand-off is
    // closed and that slot is not filled, or every claim was taken.
    Item* takeNext()
    {
        std::unique_lock lock(mutex_);
        filled_.wait(lock, [this] { return taken_ == claims_ || slotOf(taken_).filled || closed_; });
        if (taken_ == claims_ || !slotOf(taken_).filled)
            return nullptr;
        return &slotOf(taken_++).item;
    }

    // Gives back the oldest slot taken and not given back.
    void giveBack()
    {
        {
            const std::lock_guard lock(mutex_);
            slotOf(givenBack_++).filled = false;
        }
        freed_.notify_all();
    }

    // Waits until every slot claimed has been filled, taken and given back.
    void waitUntilDrained()
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return givenBack_ == claimed_; });
    }

    // Every claim waiting, and every one after, gets none; the consumer
    // still takes the slots filled, in order, up to the first that is not.
    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        freed_.notify_all();
        filled_.notify_all();
    }

    // The oldest slot taken and not given back: the consumer's until then.
    Item& oldestTaken()
    {
        const std::lock_guard lock(mutex_);
        return slotOf(givenBack_).item;
    }

    // Each slot's item; only once no other thread uses the hand-off.
    template <typename Visit>
    void forEachItem(Visit visit)
    {
        for (std::size_t slot = 0; slot < slots_; ++slot)
            visit(ring_[slot].item);
    }

private:
    struct Slot {
        Item item{};
        bool filled = false;
    };
    Slot& slotOf(std::uint64_t sequence) { return ring_[sequence % slots_]; }

    const std::uint64_t claims_;
    const std::size_t slots_;
    std::array<Slot, mostSlots> ring_{};
    std::mutex mutex_;
    std::condition_variable freed_;   // a slot was given back, or the hand-off closed
    std::condition_variable filled_;  // a slot was filled, or the hand-off closed
    std::uint64_t claimed_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t givenBack_ = 0;
    bool closed_ = false;
};

}  // namespace disklens
