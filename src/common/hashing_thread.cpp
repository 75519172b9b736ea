/*
 * Cuts the bytes passed in into chunks that a worker thread hashes in order; a piece may span
 * chunks, and a chunk may hold several piece ends. While the worker runs, it alone touches the
 * hasher, and digests cross back under a mutex. Without a worker, the same calls hash directly on
 * the calling thread.
 */
#include "common/hashing_thread.h"

#include <algorithm>
#include <system_error>

namespace disklens {

HashingThread::HashingThread(HashOn hashOn)
{
    if (hashOn == HashOn::callersThread)
        return;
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
    // Chunks already filled are still hashed before the worker ends; a partly filled one is
    // dropped.
    chunks_.close();
    worker_.join();
}

// The chunk being filled: a free one claimed, waiting while every one is queued.
HashingThread::Chunk& HashingThread::filling()
{
    if (!filling_) {
        filling_ = chunks_.claim();
        filling_->item->bytes.reserve(chunkSize);
    }
    return *filling_->item;
}

void HashingThread::passed(std::span<const std::uint8_t> bytes)
{
    if (!worker_.joinable()) {
        hasher_.update(bytes);
        return;
    }
    while (!bytes.empty()) {
        Chunk& chunk = filling();
        const std::size_t taken = std::min(bytes.size(), chunkSize - chunk.bytes.size());
        chunk.bytes.insert(chunk.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (chunk.bytes.size() == chunkSize)
            handOn();
    }
}

void HashingThread::endPiece(std::size_t tag)
{
    if (worker_.joinable()) {
        Chunk& chunk = filling();
        // A piece of exactly chunkSize bytes has had its chunk handed on already, so its end is
        // recorded as 0 in the next.
        chunk.ends.emplace_back(chunk.bytes.size(), tag);
        return;
    }
    done_.push_back({tag, hasher_.finish()});
    hasher_ = Sha256();
}

void HashingThread::handOn()
{
    chunks_.markFilled(filling_->sequence);
    filling_.reset();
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
    // Bytes after the last end stay in the hasher, and the next chunk continues their piece.
    hasher_.update(std::span(chunk.bytes).subspan(start));
}

void HashingThread::work()
{
    std::vector<PieceDigest> digests;
    while (Chunk* const chunk = chunks_.takeNext()) {
        hash(*chunk, digests);
        // Emptied before being given back, since the reading thread may then refill it at once.
        chunk->bytes.clear();
        chunk->ends.clear();
        chunks_.giveBack();
        const std::lock_guard lock(doneMutex_);
        done_.insert(done_.end(), digests.begin(), digests.end());
        digests.clear();
    }
}

std::vector<PieceDigest> HashingThread::takeDigests()
{
    std::vector<PieceDigest> taken;
    const std::lock_guard lock(doneMutex_);
    taken.swap(done_);
    return taken;
}

std::vector<PieceDigest> HashingThread::finish()
{
    if (worker_.joinable()) {
        // A partly filled chunk must be marked before closing, or the worker would stop short of
        // it.
        if (filling_)
            handOn();
        chunks_.close();
        worker_.join();
    }
    return std::move(done_);
}

}  // namespace disklens
