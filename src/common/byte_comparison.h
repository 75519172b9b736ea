// Whether two image inputs pass the same bytes, compared as they pass them,
// each on a thread of its own: the input ahead keeps what the other has not
// reached yet, up to a bound, and waits past it. Once a byte differs, or
// when the sizes already differ, nothing more is kept or compared.
#pragma once

#include "common/image_input.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace disklens {

class ByteComparison {
public:
    explicit ByteComparison(bool sizesDiffer) : differ_(sizesDiffer) {}

    // The observer of input 0 or 1.
    InputObserver& side(std::size_t index) { return sides_[index]; }
    // Input `index` has passed its last byte.
    void ended(std::size_t index);
    // Once both have ended.
    bool same() const { return !differ_.load(std::memory_order_relaxed); }

private:
    // Enough to cover how far one decoder runs ahead of the other: for
    // --diff, the comparison of blocks keeps them within 1 MiB of blocks.
    static constexpr std::size_t mostKept = std::size_t{2} << 20;

    class Side final : public InputObserver {
    public:
        Side(ByteComparison& owner, std::size_t index) : owner_(owner), index_(index) {}
        void passed(std::span<const std::uint8_t> bytes) override { owner_.take(index_, bytes); }

    private:
        ByteComparison& owner_;
        std::size_t index_;
    };

    void take(std::size_t side, std::span<const std::uint8_t> bytes);

    std::array<Side, 2> sides_ = {Side(*this, 0), Side(*this, 1)};
    std::mutex mutex_;
    std::condition_variable changed_;
    // Set under the lock; once set, read without it, so that the bytes that follow cost nothing.
    std::atomic<bool> differ_;
    std::array<bool, 2> ended_{};
    std::size_t ahead_ = 0;  // the side whose bytes are kept
    // A ring of mostKept bytes, left unwritten until used: two files that
    // differ early touch little of it.
    std::unique_ptr<std::uint8_t[]> kept_;
    std::size_t keptStart_ = 0;
    std::size_t keptCount_ = 0;
};

}  // namespace disklens
