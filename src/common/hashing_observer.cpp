/*
 * Copies passed bytes into chunks and hashes them on a worker, which returns the emptied chunks
 * for reuse. The mutex guards the queue, the spares and the ending flag; the chunk being filled
 * belongs to the caller, and the hasher to the worker until it is joined. Without a worker, the
 * caller's thread updates the hasher directly.
 */
#include "common/hashing_observer.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace disklens {

HashingObserver::HashingObserver()
{
    filling_.reserve(chunkSize);
    try {
        worker_ = std::thread([this] { hashQueued(); });
    } catch (const std::system_error&) {
        // No thread: passed() hashes as it goes.
    }
}

HashingObserver::~HashingObserver()
{
    if (!worker_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void HashingObserver::passed(std::span<const std::uint8_t> bytes)
{
    if (!worker_.joinable()) {
        hasher_.update(bytes);
        return;
    }
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), chunkSize - filling_.size());
        filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (filling_.size() == chunkSize)
            handOn();
    }
}

// Queues the chunk being filled, waiting while the queue is full, and takes a spare one to fill.
void HashingObserver::handOn()
{
    std::unique_lock lock(mutex_);
    // With 4 chunks queued, one being hashed and one being filled, at most 6 exist, 1.5 MiB in
    // all.
    changed_.wait(lock, [this] { return queued_.size() < chunksQueued; });
    queued_.push_back(std::move(filling_));
    if (spare_.empty()) {
        filling_ = Chunk();
        filling_.reserve(chunkSize);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void HashingObserver::hashQueued()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
        // Ending counts only once the queue is empty, so chunks queued before the flag was set are
        // still hashed.
        if (queued_.empty())
            return;
        Chunk chunk = std::move(queued_.front());
        queued_.pop_front();
        // Hashing runs unlocked, so the caller can queue more meanwhile.
        lock.unlock();
        hasher_.update(chunk);
        chunk.clear();
        lock.lock();
        spare_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

Sha256Digest HashingObserver::finish()
{
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            // This last chunk may be short or empty, and it need not wait for room since nothing
            // follows it.
            queued_.push_back(std::move(filling_));
            ending_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    return hasher_.finish();
}

}  // namespace disklens
