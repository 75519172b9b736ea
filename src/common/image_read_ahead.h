// A thread that reads a regular file a few chunks ahead of the decoders, so
// that the kernel's copy of the next chunk overlaps the decoding of this one.
// Chunks come in file order; each leaves room before its bytes for the tail
// of the one before, which the input carries over so that a header or block
// that straddles two chunks still lies in one piece of memory. Whoever is
// free reads: when the thread is late (asleep, or waiting for a processor),
// the decoder reads the next chunk itself rather than wait for it.
#pragma once

#include "common/image_input.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace disklens {

class ImageReadAhead {
public:
    static constexpr std::size_t chunkSize = std::size_t{1} << 17;
    // Room before a chunk's bytes for what the decoder had not yet taken of the one before.
    static constexpr std::size_t carryRoom = std::size_t{1} << 16;
    static constexpr std::size_t bufferSize = carryRoom + chunkSize;

    struct Chunk {
        OwnedBytes buffer;  // of `bufferSize` bytes
        std::size_t begin = carryRoom;
        std::size_t end = carryRoom;
        std::uint64_t position = 0;  // of the byte at `begin`, counted as the input counts
        bool last = false;           // the file ended, or could not be read, after these bytes
        int error = 0;               // errno of that read error, 0 at the end of the file
    };

    // Reads `descriptor` from where it stands; throws std::system_error when no thread can be had.
    explicit ImageReadAhead(int descriptor);
    ~ImageReadAhead();
    ImageReadAhead(const ImageReadAhead&) = delete;
    ImageReadAhead& operator=(const ImageReadAhead&) = delete;

    // The next chunk in file order; after the last, empty ones like it.
    Chunk next();
    // A buffer of `bufferSize` bytes to fill again: the one a chunk came in, or a new one.
    void giveBack(OwnedBytes buffer);
    // The next chunk begins at `position`, at or after where the chunks not
    // yet taken begin: those before it are dropped, the rest is stepped over
    // with a seek. False, with errno in `error`, when the seek fails.
    bool skipTo(std::uint64_t position, int& error);

private:
    void readInTurn();
    // Reads the next chunk into a free buffer; called with `lock` held, which it lets go while reading.
    Chunk readChunk(std::unique_lock<std::mutex>& lock);
    void wakeReader();

    int descriptor_;
    std::mutex mutex_;
    std::condition_variable readerWakes_;
    std::condition_variable decoderWakes_;
    std::deque<Chunk> ready_;
    std::vector<OwnedBytes> empty_;
    std::uint64_t readTo_ = 0;  // position of the next byte to read
    bool reading_ = false;      // one thread at a time reads the file, so chunks come in order
    bool readerWaits_ = false;
    bool decoderWaits_ = false;
    bool finished_ = false;  // the last chunk is read
    int lastError_ = 0;
    bool stopping_ = false;
    std::thread reader_;  // last: it starts once everything it uses is there
};

}  // namespace disklens
