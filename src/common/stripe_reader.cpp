/*
 * Runs threads that each loop in read(): claim a stripe number, fill that stripe's slot, mark it
 * filled. The consumer calls next() and later release(), which frees the slot for another stripe.
 * A failed read crosses to the consumer as an errno in the slot, beside the bytes read before it,
 * not as an exception.
 */
#include "common/stripe_reader.h"

#include "common/crc32.h"
#include "common/sanitizers.h"
#include "platform/raw_io.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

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

// The stripe count rounds up: 2,000,000 bytes in stripes of 983,040 make 3. `end` must not lie
// below `start`, as the subtraction is unsigned.
StripeReader::StripeReader(int descriptor, std::uint64_t start, std::uint64_t end, unsigned threads,
                           std::size_t buffers)
    : descriptor_(descriptor), start_(start), end_(end), stripes_((end - start + stripeSize - 1) / stripeSize),
      slots_(stripes_, buffers)
{
    bool allocated = true;
    slots_.forEachItem([&allocated](Slot& slot) {
        slot.buffer = static_cast<std::uint8_t*>(std::malloc(bufferSize));
        allocated = allocated && slot.buffer != nullptr;
    });
    // The destructor does not run when a constructor throws, so stop() is called by hand here and
    // below.
    if (!allocated) {
        stop();
        throw std::bad_alloc();
    }
    try {
        for (unsigned thread = 0; thread < threads; ++thread)
            threads_.push_back(namedThread(threadName, [this] { read(); }));
    } catch (...) {
        // Threads already started use this object and must be joined before it goes away.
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
    // Closing comes before joining, because a thread leaves read() only when claim() comes back
    // empty; the buffers go last, as the threads write into them.
    slots_.close();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    slots_.forEachItem([](Slot& slot) {
        std::free(slot.buffer);
        slot.buffer = nullptr;
    });
}

void StripeReader::read()
{
    while (const std::optional<HandOff<Slot, mostBuffers>::Claim> claim = slots_.claim()) {
        Slot& slot = *claim->item;
        // Missing when release() freed it; if malloc fails now, the stripe carries ENOMEM and no
        // bytes.
        if (slot.buffer == nullptr)
            slot.buffer = static_cast<std::uint8_t*>(std::malloc(bufferSize));
        std::uint8_t* const destination = slot.buffer == nullptr ? nullptr : slot.buffer + headroom;

        const std::uint64_t offset = start_ + claim->sequence * stripeSize;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(stripeSize, end_ - offset));
        std::size_t got = 0;
        int error = destination == nullptr ? ENOMEM : 0;
        // A read may return less than asked, so it is repeated; 0 means the file ended early,
        // leaving a short stripe without an error.
        while (got < wanted && error == 0) {
            const std::int64_t step = readAt(descriptor_, destination + got, wanted - got, offset + got);
            if (step < 0)
                error = errno;
            else if (step == 0)
                break;
            else
                got += static_cast<std::size_t>(step);
        }

        // A trailing part of a chunk gets no register; next() cuts its span to the same count.
        if (got >= crc32ChunkSize)
            crc32ChunkRegisters({destination, got}, crc32ChunkSize,
                                std::span(slot.chunkRegisters).first(got / crc32ChunkSize));
        slot.size = got;
        slot.error = error;
        slots_.markFilled(claim->sequence);
    }
}

StripeReader::Stripe StripeReader::next()
{
    const Slot& slot = *slots_.takeNext();
    ++taken_;
    return {slot.buffer == nullptr ? nullptr : slot.buffer + headroom, slot.size, slot.error,
            std::span(slot.chunkRegisters).first(slot.size / crc32ChunkSize)};
}

void StripeReader::release()
{
    // The buffer is freed before giveBack(), after which a reading thread may claim the slot.
    if (freshBufferForEveryStripe) {
        Slot& slot = slots_.oldestTaken();
        std::free(slot.buffer);
        slot.buffer = nullptr;
    }
    slots_.giveBack();
}

}  // namespace disklens
