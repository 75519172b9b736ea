/*
 * Buffers circulate between two threads: from `empty_` through readChunk to `ready_` or straight
 * to the decoder, and back by giveBack. Whichever thread reads claims the file through `reading_`
 * and advances `readTo_`, so chunks keep file order. `mutex_` guards this shared state, and
 * readChunk lets it go while the bytes arrive.
 */
#include "common/image_read_ahead.h"

#include "platform/raw_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace disklens {
namespace {

// One being decoded, the others filled ahead: enough that the decoder finds
// the next chunk there while the reader waits to be woken.
constexpr std::size_t buffersInAll = 12;
// Waking a thread costs far more than reading a chunk: the reader sleeps
// until this many buffers are free, or the decoder is about to run dry.
constexpr std::size_t refillFrom = buffersInAll / 2;

}  // namespace

ImageReadAhead::ImageReadAhead(int descriptor) : descriptor_(descriptor)
{
    for (std::size_t count = 0; count < buffersInAll; ++count) {
        OwnedBytes buffer(static_cast<std::uint8_t*>(std::malloc(bufferSize)));
        if (!buffer)
            break;
        empty_.push_back(std::move(buffer));
    }
    // Two is the least that works: the decoder can hold one while the other is filled. With fewer
    // than `refillFrom` buffers, waking the reader falls to next.
    if (empty_.size() < 2)
        throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    reader_ = std::thread([this] { readInTurn(); });
}

ImageReadAhead::~ImageReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the reader cannot miss it between testing it and falling asleep.
        stopping_ = true;
    }
    readerWakes_.notify_one();
    reader_.join();
}

ImageReadAhead::Chunk ImageReadAhead::next()
{
    std::unique_lock lock(mutex_);
    if (ready_.size() <= 1)
        wakeReader();
    if (ready_.empty() && !finished_ && !reading_)
        return readChunk(lock);  // the reader is late: this thread reads rather than wait
    decoderWaits_ = true;
    decoderWakes_.wait(lock, [this] { return !ready_.empty() || !reading_; });
    decoderWaits_ = false;
    if (ready_.empty()) {
        if (!finished_)
            return readChunk(lock);
        Chunk none;
        none.last = true;
        none.error = lastError_;
        return none;
    }
    Chunk chunk = std::move(ready_.front());
    ready_.pop_front();
    return chunk;
}

void ImageReadAhead::giveBack(OwnedBytes buffer)
{
    const std::lock_guard lock(mutex_);
    empty_.push_back(std::move(buffer));
    if (empty_.size() >= refillFrom)
        wakeReader();
}

bool ImageReadAhead::skipTo(std::uint64_t position, int& error)
{
    std::unique_lock lock(mutex_);
    decoderWaits_ = true;
    // The reader starts on its next chunk without releasing the lock in between, so this lasts
    // until it runs out of free buffers or of file.
    decoderWakes_.wait(lock, [this] { return !reading_; });
    decoderWaits_ = false;
    while (!ready_.empty()) {
        Chunk& front = ready_.front();
        const std::size_t length = front.end - front.begin;
        // With chunks at 0 and 131072, position 200000 drops the first and moves `begin` of the
        // second on by 68928. A last chunk stays even when `position` lies past it, cut to no
        // bytes, so next still reports the end or the error.
        if (front.last || position < front.position + length) {
            const auto into = static_cast<std::size_t>(
                std::min<std::uint64_t>(position - std::min(position, front.position), length));
            front.begin += into;
            front.position += into;
            return true;
        }
        empty_.push_back(std::move(front.buffer));
        ready_.pop_front();
    }
    if (finished_ || position <= readTo_)
        return true;
    if (!seekForward(descriptor_, position - readTo_)) {
        error = errno;
        finished_ = true;
        lastError_ = error;
        return false;
    }
    readTo_ = position;
    return true;
}

void ImageReadAhead::wakeReader()
{
    if (readerWaits_ && !finished_ && !empty_.empty()) {
        readerWaits_ = false;
        readerWakes_.notify_one();
    }
}

ImageReadAhead::Chunk ImageReadAhead::readChunk(std::unique_lock<std::mutex>& lock)
{
    Chunk chunk;
    // Needs a free buffer: the decoder must not hold them all when it calls next.
    chunk.buffer = std::move(empty_.back());
    empty_.pop_back();
    chunk.position = readTo_;
    reading_ = true;
    lock.unlock();
    std::size_t got = 0;
    int error = 0;
    bool ended = false;
    // A short read is not the end. A file of 300000 bytes gives chunks of 131072, 131072 and
    // 37856, the third marked last; one of exactly 131072 gives a full chunk, then an empty last
    // one.
    while (got < chunkSize && !ended && error == 0) {
        const std::int64_t step = readSome(descriptor_, chunk.buffer.get() + carryRoom + got, chunkSize - got);
        if (step < 0)
            error = errno != 0 ? errno : EIO;
        else if (step == 0)
            ended = true;
        else
            got += static_cast<std::size_t>(step);
    }
    lock.lock();
    reading_ = false;
    chunk.end = carryRoom + got;
    chunk.last = ended || error != 0;
    chunk.error = error;
    readTo_ += got;
    if (chunk.last) {
        finished_ = true;
        lastError_ = error;
    }
    return chunk;
}

void ImageReadAhead::readInTurn()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Once awake, the reader fills every free buffer before it sleeps again.
        if (!stopping_ && (finished_ || empty_.empty() || reading_)) {
            readerWaits_ = true;
            // wakeReader clears `readerWaits_` to end this sleep; after the last chunk only the
            // destructor does.
            readerWakes_.wait(lock, [this] { return stopping_ || !readerWaits_; });
            readerWaits_ = false;
            continue;
        }
        if (stopping_)
            return;
        ready_.push_back(readChunk(lock));
        if (decoderWaits_)
            decoderWakes_.notify_one();
    }
}

}  // namespace disklens
