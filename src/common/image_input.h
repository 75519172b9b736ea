// The image being decoded, read front to back exactly once, from a file or
// from memory. Bytes are read ahead into a window, in large reads, and a data
// block that fits in the window is handed out where it lies, without a copy.
// Every read says which of three things happened: all the bytes arrived, the
// file ended first, or reading failed. The position counts the bytes passed,
// so it is also the file's size once the end has been reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace disklens {

class BlockBudget;
class StripeReader;

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using OwnedBytes = std::unique_ptr<std::uint8_t, FreeBytes>;

struct StopStripes {
    void operator()(StripeReader* stripes) const;
};

// Sees every byte of the image once, in order, as the input passes it to the
// decoders: a hash of the file from the same single read.
class InputObserver {
public:
    virtual void passed(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~InputObserver() = default;
};

// How far reading on to the end goes in a stream whose size is not known (a
// pipe, a device), past where it began: a device such as /dev/zero never ends.
inline constexpr std::uint64_t mostReadOn = std::uint64_t{64} << 20;

struct ImageInput {
    int descriptor = -1;                   // read from here when set
    std::span<const std::uint8_t> memory;  // otherwise from here
    std::uint64_t position = 0;            // of the next byte the decoders get
    // Known for memory and regular files: nothing past it is read, and
    // distant bytes that are not looked at are stepped over.
    std::optional<std::uint64_t> size;
    bool atEnd = false;   // the end of the image was reached
    bool failed = false;  // a read error, not the end of the file
    int error = 0;        // errno of the read error
    // Shared by the jobs of a check: a block's copy of its own is charged here.
    BlockBudget* budget = nullptr;
    // When set, nothing is stepped over unread: a seek or a count past the
    // end still passes its bytes here.
    InputObserver* observer = nullptr;
    // Of a stream of unknown size: where reading on to its end gives up, once
    // it has begun, and whether it gave up there before the stream ended.
    std::optional<std::uint64_t> readOnLimit;
    bool endNotFound = false;

    // Bytes read ahead: those from `windowStart` to `windowEnd` of
    // `windowBytes` are not passed yet. They lie in `window`, or in a stripe.
    OwnedBytes window;
    std::uint8_t* windowBytes = nullptr;
    std::size_t windowStart = 0;
    std::size_t windowEnd = 0;
    std::size_t windowCapacity = 0;  // what one refill reads at most
    std::size_t windowAllocated = 0;
    // When set, the file is read ahead in stripes (readInStripes): the window
    // is the stripe being passed, and no byte comes from `descriptor` itself.
    std::unique_ptr<StripeReader, StopStripes> stripes;
    bool stripesEnded = false;  // no bytes come after the stripe being passed
    int stripesError = 0;       // why they ended early, when a read failed
    // Where the stripe being passed begins in the file, and the CRC registers
    // of its whole chunks, which its reader took.
    std::uint64_t stripeStart = 0;
    std::span<const std::uint32_t> stripeChunkRegisters;
};

// A window one thread keeps from image to image: no allocation for each.
struct KeptWindow {
    OwnedBytes bytes;
    std::size_t allocated = 0;
};

// Reads the stream's file from where it stands, bypassing the stream's own buffer.
ImageInput fileInput(std::FILE* file);
// Reads `descriptor` from where it stands, whose file holds `size` bytes when
// known, in the window `kept` lends. A file small enough arrives whole in one
// read; the window goes back to `kept` with giveBack.
ImageInput descriptorInput(int descriptor, std::optional<std::uint64_t> size, KeptWindow& kept);
void giveBack(ImageInput& input, KeptWindow& kept);
ImageInput memoryInput(std::span<const std::uint8_t> bytes);

// How much of the machine one image read in stripes takes: its threads (at
// most one fewer than the processors) and its buffers of 1 MiB.
struct StripeShare {
    unsigned threads = 4;
    std::size_t buffers = 8;
};

// The processors that stand idle now, for threads that read one large image
// ahead: none where the system does not say. On busy processors the readers
// would only take turns with the decoding.
unsigned idleStripeReaders();

// Reads a large regular file (of `smallestFile` bytes or more) ahead, on a
// few threads of their own, one for each of the `idle` processors up to the
// share's: for a run that reads one image whole, before its first read, and
// not at all where no processor is idle. Memory stays at the share's buffers
// (8 MiB for one image alone); blocks that lie within a stripe are handed
// out where they lie. The threads and their buffers cost about 2 ms: below
// 24 MiB the reading ahead measured no faster (at 16 MiB as fast, at 12 MiB
// a fifth slower).
void readInStripes(ImageInput& input, std::uint64_t smallestFile = std::uint64_t{24} << 20,
                   const StripeShare& share = {}, unsigned idle = idleStripeReaders());

enum class ReadOutcome { complete, endOfFile, readError };

// A data block as a decoder gets it: where it lies in the window, or a copy
// of its own when it does not fit there. It may be changed in place, and
// stays valid until the next read.
class BlockBytes {
public:
    BlockBytes() = default;
    ~BlockBytes() { drop(); }
    BlockBytes(const BlockBytes&) = delete;
    BlockBytes& operator=(const BlockBytes&) = delete;

    std::span<std::uint8_t> bytes() const { return bytes_; }

private:
    friend ReadOutcome readBlock(ImageInput& input, std::uint64_t count, BlockBytes& block);
    void drop();  // frees the copy, and gives back what it was charged
    std::span<std::uint8_t> bytes_;
    OwnedBytes owned_;
    BlockBudget* budget_ = nullptr;
    std::uint64_t charged_ = 0;
};

// Reads `destination.size()` bytes; on a shortfall the position still counts what arrived.
ReadOutcome readExactly(ImageInput& input, std::span<std::uint8_t> destination);

// Reads `count` bytes into `block`. When the image's size is known, a count
// past its end reads nothing; otherwise a copy of its own grows in steps of
// at most 16 MiB as bytes arrive. Either way memory follows what the file
// holds, not what it claims.
ReadOutcome readBlock(ImageInput& input, std::uint64_t count, BlockBytes& block);

// The CRC-32 of a block just read, which starts at `start` in the file: from
// the checksums the reader of its stripe took where it lies in one, so that
// only its two ends are read again; otherwise from its bytes.
std::uint32_t checksumOfBlock(const ImageInput& input, std::span<const std::uint8_t> block, std::uint64_t start);

// Up to `count` bytes from the position on, as far as one window holds them,
// without passing them: the next read still gets them.
std::span<const std::uint8_t> peekBytes(ImageInput& input, std::size_t count);

// Passes over `count` bytes, carrying the checksum `crc` over them, in pieces.
ReadOutcome checksumBytes(ImageInput& input, std::uint64_t count, std::uint32_t& crc);

// Passes over `count` bytes without looking at them.
ReadOutcome skipBytes(ImageInput& input, std::uint64_t count);

// Reads on to the end (of a stream of unknown size, at most `mostReadOn`
// bytes past where reading on began); returns the position of the first
// nonzero byte, if any.
std::optional<std::uint64_t> findNonzeroByte(ImageInput& input);

// Reads on to the end unlooked-at, so that the observer sees what the
// decoders left; a stream of unknown size as far as findNonzeroByte would.
ReadOutcome passTheRest(ImageInput& input);

}  // namespace disklens
