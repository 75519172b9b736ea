// A large regular file read ahead by a few threads of their own, in stripes:
// each thread reads the next stripe no one has taken into one of a fixed set
// of buffers and checksums it there, chunk by chunk, and the decoding thread
// takes the stripes in file order and gives each back once it has passed it.
// The kernel's copy of the bytes, most of the cost of reading a file in the
// page cache, and the checksums of its data blocks then run on several
// processors beside the decoding, and memory stays at the buffers whatever
// the file's size.
#pragma once

#include "common/crc32_chunks.h"
#include "common/hand_off.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace disklens {

class StripeReader {
public:
    static constexpr std::size_t bufferSize = std::size_t{1} << 20;
    // Room before each stripe's bytes for the end of the stripe before it, so
    // that what a read wants in one piece (at most this much) lies in one.
    static constexpr std::size_t headroom = std::size_t{1} << 16;
    static constexpr std::size_t stripeSize = bufferSize - headroom;
    static constexpr std::size_t mostBuffers = 8;

    static constexpr std::size_t chunks = stripeSize / crc32ChunkSize;
    static constexpr const char* threadName = "stripe-reader";
    static_assert(stripeSize % crc32ChunkSize == 0);

    struct Stripe {
        std::uint8_t* bytes;  // `headroom` writable bytes lie before them
        std::size_t size;     // short of the stripe's share: the file ended there, or reading failed
        int error;            // errno of a failed read, else 0
        // The CRC register of each whole chunk of its bytes (crc32ChunkRegister).
        std::span<const std::uint32_t> chunkRegisters;
    };

    // Reads the file from `start` to `end` on `threads` threads into
    // `buffers` buffers (1 to mostBuffers); throws std::system_error when
    // a thread cannot be had, and std::bad_alloc.
    StripeReader(int descriptor, std::uint64_t start, std::uint64_t end, unsigned threads,
                 std::size_t buffers = mostBuffers);
    StripeReader(const StripeReader&) = delete;
    StripeReader& operator=(const StripeReader&) = delete;
    ~StripeReader();

    // Every stripe has been taken.
    bool finished() const { return taken_ == stripes_; }
    // The next stripe in file order, once it is read; not after finished().
    Stripe next();
    // Gives back the oldest stripe taken and not given back: its bytes are no longer to be used.
    void release();

private:
    struct Slot {
        std::uint8_t* buffer = nullptr;
        std::size_t size = 0;
        int error = 0;
        std::array<std::uint32_t, chunks> chunkRegisters{};
    };

    void read();
    void stop();

    const int descriptor_;
    const std::uint64_t start_;
    const std::uint64_t end_;
    const std::uint64_t stripes_;
    std::uint64_t taken_ = 0;  // by the decoding thread
    // A stripe shares its slot with the one `buffers` before it, which must have been given back.
    HandOff<Slot, mostBuffers> slots_;
    std::vector<std::thread> threads_;  // last: they start once everything they use is there
};

}  // namespace disklens
