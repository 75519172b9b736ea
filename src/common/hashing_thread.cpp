#include "common/hashing_thread.h"

#include <algorithm>
#include <system_error>

namespace disklens {

HashingThread::HashingThread(HashOn hashOn)
{
    if (hashOn == HashOn::callersThread)
        return;
    filling_.bytes.reserve(chunkSize);
    try {
        worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread: each piece is hashed as it comes.
    }
}

HashingThread::~HashingThread()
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

void HashingThread::passed(std::span<const std::uint8_t> bytes)
{
    if (!worker_.joinable()) {
        hasher_.update(bytes);
        return;
    }
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), chunkSize - filling_.bytes.size());
        filling_.bytes.insert(filling_.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (filling_.bytes.size() == chunkSize)
            handOn();
    }
}

void HashingThread::endPiece(std::size_t tag)
{
    if (worker_.joinable()) {
        filling_.ends.emplace_back(filling_.bytes.size(), tag);
        return;
    }
    done_.push_back({tag, hasher_.finish()});
    hasher_ = Sha256();
}

// Queues the chunk being filled, waiting while the queue is full, and takes a spare one to fill.
void HashingThread::handOn()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < chunksQueued; });
    queued_.push_back(std::move(filling_));
    if (spare_.empty()) {
        filling_ = Chunk();
        filling_.bytes.reserve(chunkSize);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void HashingThread::hash(const Chunk& chunk, std::vector<PieceDigest>& digests)
{
    std::size_t start = 0;
    for (const auto& [end, tag] : chunk.ends) {
        hasher_.update(std::span(chunk.bytes).subspan(start, end - start));
        digests.push_back({tag, hasher_.finish()});
        hasher_ = Sha256();
        start = end;
    }
    hasher_.update(std::span(chunk.bytes).subspan(start));
}

void HashingThread::work()
{
    std::vector<PieceDigest> digests;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
        if (queued_.empty())
            return;
        Chunk chunk = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        hash(chunk, digests);
        chunk.bytes.clear();
        chunk.ends.clear();
        lock.lock();
        done_.insert(done_.end(), digests.begin(), digests.end());
        digests.clear();
        spare_.push_back(std::move(chunk));
        lock.unlock();
        changed_.notify_all();
        lock.lock();
    }
}

std::vector<PieceDigest> HashingThread::takeDigests()
{
    std::vector<PieceDigest> taken;
    const std::lock_guard lock(mutex_);
    taken.swap(done_);
    return taken;
}

std::vector<PieceDigest> HashingThread::finish()
{
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            queued_.push_back(std::move(filling_));
            ending_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    return std::move(done_);
}

}  // namespace disklens
