#include "common/stripe_reader.h"

#include "common/crc32.h"
#include "common/sanitizers.h"
#include "platform/raw_io.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <span>

namespace disklens {
namespace {

#if !defined(NDEBUG) || defined(DISKLENS_ADDRESS_SANITIZER)
// Every stripe is read into memory of its own, freed when it is given back,
// so that a span a listener kept past its read points into freed memory.
constexpr bool freshBufferForEveryStripe = true;
#else
constexpr bool freshBufferForEveryStripe = false;
#endif

}  // namespace

StripeReader::StripeReader(int descriptor, std::uint64_t start, std::uint64_t end, unsigned threads,
                           std::size_t buffers)
    : descriptor_(descriptor), start_(start), end_(end), stripes_((end - start + stripeSize - 1) / stripeSize),
      buffers_(buffers)
{
    for (Slot& slot : std::span(slots_).first(buffers_)) {
        slot.buffer = static_cast<std::uint8_t*>(std::malloc(bufferSize));
        if (slot.buffer == nullptr) {
            stop();
            throw std::bad_alloc();
        }
    }
    try {
        for (unsigned thread = 0; thread < threads; ++thread)
            nameThread(threads_.emplace_back([this] { read(); }), threadName);
    } catch (...) {
        stop();
        throw;
    }
}

StripeReader::~StripeReader()
{
    stop();
}

void StripeReader::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    readable_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    for (Slot& slot : slots_) {
        std::free(slot.buffer);
        slot.buffer = nullptr;
    }
}

void StripeReader::read()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A stripe shares its buffer with the one `buffers_` before it, which must have been given back.
        readable_.wait(lock,
                       [this] { return stopping_ || (nextToRead_ < stripes_ && nextToRead_ < released_ + buffers_); });
        if (stopping_)
            return;
        const std::uint64_t stripe = nextToRead_++;
        Slot& slot = slotOf(stripe);
        if (slot.buffer == nullptr)
            slot.buffer = static_cast<std::uint8_t*>(std::malloc(bufferSize));
        std::uint8_t* const destination = slot.buffer == nullptr ? nullptr : slot.buffer + headroom;
        lock.unlock();

        const std::uint64_t offset = start_ + stripe * stripeSize;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(stripeSize, end_ - offset));
        std::size_t got = 0;
        int error = destination == nullptr ? ENOMEM : 0;
        while (got < wanted && error == 0) {
            const std::int64_t step = readAt(descriptor_, destination + got, wanted - got, offset + got);
            if (step < 0)
                error = errno;
            else if (step == 0)
                break;
            else
                got += static_cast<std::size_t>(step);
        }

        if (got >= crc32ChunkSize)
            crc32ChunkRegisters({destination, got}, crc32ChunkSize,
                                std::span(slot.chunkRegisters).first(got / crc32ChunkSize));

        lock.lock();
        slot.size = got;
        slot.error = error;
        slot.ready = true;
        read_.notify_one();
    }
}

StripeReader::Stripe StripeReader::next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slotOf(taken_);
    read_.wait(lock, [&slot] { return slot.ready; });
    ++taken_;
    return {slot.buffer == nullptr ? nullptr : slot.buffer + headroom, slot.size, slot.error,
            std::span(slot.chunkRegisters).first(slot.size / crc32ChunkSize)};
}

void StripeReader::release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slotOf(released_++);
        slot.ready = false;
        if (freshBufferForEveryStripe) {
            std::free(slot.buffer);
            slot.buffer = nullptr;
        }
    }
    readable_.notify_one();
}

}  // namespace disklens
