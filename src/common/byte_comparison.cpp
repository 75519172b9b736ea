#include "common/byte_comparison.h"

#include <algorithm>
#include <cstring>

namespace disklens {

void ByteComparison::take(std::size_t side, std::span<const std::uint8_t> bytes)
{
    if (differ_.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(mutex_);
    while (!bytes.empty() && !differ_) {
        if (keptCount_ == 0 || ahead_ == side) {
            // Ahead: keep what the other has not reached, waiting while the ring is full.
            if (ended_[1 - side]) {
                differ_ = true;  // the other ended before these bytes
                break;
            }
            if (!kept_)
                kept_.reset(new std::uint8_t[mostKept]);
            ahead_ = side;
            const std::size_t room = mostKept - keptCount_;
            if (room == 0) {
                // Until the other takes some, or, having taken all, keeps its own for this side to take.
                changed_.wait(lock,
                              [&] { return keptCount_ < mostKept || ahead_ != side || differ_ || ended_[1 - side]; });
                continue;
            }
            const std::size_t end = (keptStart_ + keptCount_) % mostKept;
            const std::size_t taken = std::min({bytes.size(), room, mostKept - end});
            std::memcpy(kept_.get() + end, bytes.data(), taken);
            keptCount_ += taken;
            bytes = bytes.subspan(taken);
        } else {
            // Behind: compare with what the other kept, and let go of it.
            const std::size_t compared = std::min({bytes.size(), keptCount_, mostKept - keptStart_});
            if (std::memcmp(kept_.get() + keptStart_, bytes.data(), compared) != 0)
                differ_ = true;
            keptStart_ = (keptStart_ + compared) % mostKept;
            keptCount_ -= compared;
            bytes = bytes.subspan(compared);
        }
        changed_.notify_all();
    }
    if (differ_)
        kept_.reset();
    changed_.notify_all();
}

void ByteComparison::ended(std::size_t index)
{
    const std::lock_guard lock(mutex_);
    ended_[index] = true;
    // Bytes the other kept that this one never reached.
    if (keptCount_ != 0 && ahead_ != index)
        differ_ = true;
    changed_.notify_all();
}

}  // namespace disklens
