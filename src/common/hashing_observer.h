// The SHA-256 of every byte an image input passes, hashed on a thread of its
// own, so that the file's digest costs the decoding thread only a copy of
// what it reads.
#pragma once

#include "common/image_input.h"
#include "common/sha256.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace disklens {

class HashingObserver final : public InputObserver {
public:
    // Hashes on the caller's thread when no thread can be had.
    HashingObserver();
    HashingObserver(const HashingObserver&) = delete;
    HashingObserver& operator=(const HashingObserver&) = delete;
    ~HashingObserver();

    void passed(std::span<const std::uint8_t> bytes) override;
    // The digest of everything passed; the observer is spent after it.
    Sha256Digest finish();

private:
    // Few and small: the decoder is seldom far ahead, and memory stays flat.
    static constexpr std::size_t chunkSize = std::size_t{1} << 18;
    static constexpr std::size_t chunksQueued = 4;

    using Chunk = std::vector<std::uint8_t>;
    void handOn();
    void hashQueued();

    Sha256 hasher_;
    Chunk filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queued_;  // full chunks, oldest first
    std::vector<Chunk> spare_;  // hashed, for filling again
    bool ending_ = false;
    std::thread worker_;
};

}  // namespace disklens
