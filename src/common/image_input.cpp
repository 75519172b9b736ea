#include "common/image_input.h"

#include "common/block_budget.h"
#include "common/crc32.h"
#include "common/crc32_chunks.h"
#include "common/sanitizers.h"
#include "common/stripe_reader.h"
#include "platform/processor_load.h"
#include "platform/raw_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace disklens {
namespace {

// Large enough that one read brings in many records, and most data blocks
// whole; small enough to stay in the processor's cache and below the size
// from which malloc maps pages of its own, whose unmapping interrupts every
// processor a check runs on.
constexpr std::size_t windowSize = std::size_t{1} << 16;
// What is left of a stripe is copied into the room before the next one.
static_assert(windowSize <= StripeReader::headroom);
// A lent window takes a file of up to this size whole, in one read. Not
// more: a file of a few MiB read whole was decoded slower than in windows,
// from memory past the processor's own cache (1.4 MiB images, 15 jobs).
constexpr std::size_t wholeFileSize = std::size_t{256} << 10;
constexpr std::size_t largestGrowth = std::size_t{16} << 20;
constexpr std::size_t firstGrowth = std::size_t{1} << 16;

#if !defined(NDEBUG) || defined(DISKLENS_ADDRESS_SANITIZER)
// Every refill moves the window to memory of its own and frees the old, so a
// span a listener kept past the next read points into freed memory.
constexpr bool windowMovesOnEveryRead = true;
#else
constexpr bool windowMovesOnEveryRead = false;
#endif

std::size_t buffered(const ImageInput& input)
{
    return input.windowEnd - input.windowStart;
}

// Reads the file until at least `least` bytes have arrived at `destination`
// (reading at most `most`), the file ends or reading fails; returns how many
// arrived.
std::size_t readFromFile(ImageInput& input, std::uint8_t* destination, std::size_t least, std::size_t most)
{
    // Nothing past a known size is read: its end is known without a read that finds nothing.
    if (input.size) {
        const std::uint64_t offset = input.position + buffered(input);
        most = static_cast<std::size_t>(std::min<std::uint64_t>(most, *input.size - std::min(offset, *input.size)));
        input.atEnd = input.atEnd || most == 0;
    }
    std::size_t got = 0;
    while (got < least && got < most && !input.atEnd && !input.failed) {
        const std::int64_t step = readSome(input.descriptor, destination + got, most - got);
        if (step < 0) {
            input.failed = true;
            input.error = errno;
        } else if (step == 0) {
            input.atEnd = true;
        } else {
            got += static_cast<std::size_t>(step);
        }
    }
    return got;
}

// Moves on to the next stripe, with what is left of the one being passed
// copied just before its bytes, until the window holds at least `wanted`
// bytes (at most the window's size) or the file ends.
void fillFromStripes(ImageInput& input, std::size_t wanted)
{
    StripeReader& stripes = *input.stripes;
    while (buffered(input) < wanted) {
        if (input.stripesEnded || stripes.finished()) {
            input.atEnd = input.stripesError == 0;
            input.failed = input.stripesError != 0;
            input.error = input.stripesError;
            return;
        }
        const StripeReader::Stripe stripe = stripes.next();
        if (stripe.bytes == nullptr) {
            input.failed = true;
            input.error = stripe.error;
            return;
        }
        const std::size_t left = buffered(input);
        std::memcpy(stripe.bytes - left, input.windowBytes + input.windowStart, left);
        if (input.windowBytes != input.window.get())
            stripes.release();
        input.windowBytes = stripe.bytes - left;
        input.windowStart = 0;
        input.windowEnd = left + stripe.size;
        input.stripeStart = input.position + left;
        input.stripeChunkRegisters = stripe.chunkRegisters;
        input.stripesError = stripe.error;
        input.stripesEnded = stripe.size < StripeReader::stripeSize || stripe.error != 0;
    }
}

// Moves what is left of the window to its front and reads until it holds at
// least `wanted` bytes (at most the window's size), or the file ends.
void fillWindow(ImageInput& input, std::size_t wanted)
{
    if (buffered(input) >= wanted || input.atEnd || input.failed)
        return;
    if (input.stripes) {
        fillFromStripes(input, wanted);
        return;
    }
    if (windowMovesOnEveryRead) {
        OwnedBytes moved(static_cast<std::uint8_t*>(std::malloc(input.windowCapacity)));
        if (moved) {
            std::memcpy(moved.get(), input.window.get(), input.windowEnd);
            input.window = std::move(moved);
            input.windowBytes = input.window.get();
            input.windowAllocated = input.windowCapacity;
        }
    }
    std::uint8_t* window = input.windowBytes;
    std::memmove(window, window + input.windowStart, buffered(input));
    input.windowEnd = buffered(input);
    input.windowStart = 0;
    input.windowEnd +=
        readFromFile(input, window + input.windowEnd, wanted - input.windowEnd, input.windowCapacity - input.windowEnd);
}

ReadOutcome outcomeOf(const ImageInput& input)
{
    return input.failed ? ReadOutcome::readError : ReadOutcome::endOfFile;
}

std::span<const std::uint8_t> observed(const ImageInput& input, std::span<const std::uint8_t> piece)
{
    if (input.observer != nullptr && !piece.empty())
        input.observer->passed(piece);
    return piece;
}

// Up to `count` bytes where they lie, without reading further than needed to
// have them; the position moves past what is returned.
std::span<const std::uint8_t> takeSome(ImageInput& input, std::size_t count)
{
    if (input.descriptor < 0) {
        const std::uint64_t left = input.memory.size() - input.position;
        const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        const auto piece = input.memory.subspan(static_cast<std::size_t>(input.position), got);
        input.position += got;
        input.atEnd = input.position == input.memory.size() && got < count;
        return observed(input, piece);
    }
    fillWindow(input, std::min(count, windowSize));
    const std::size_t got = std::min(count, buffered(input));
    const std::span<const std::uint8_t> piece(input.windowBytes + input.windowStart, got);
    input.windowStart += got;
    input.position += got;
    return observed(input, piece);
}

// A count past the known end: nothing is read, the position moves to the end;
// an observer still gets the bytes up to it.
bool runsPastKnownEnd(ImageInput& input, std::uint64_t count)
{
    if (!input.size || count <= *input.size - std::min(input.position, *input.size))
        return false;
    if (input.observer != nullptr)
        passTheRest(input);
    input.position = std::max(input.position, *input.size);
    input.windowStart = input.windowEnd;
    input.atEnd = true;
    return true;
}

// Hands `count` bytes to `take` in pieces, until it returns false.
template <typename Take>
ReadOutcome readInPieces(ImageInput& input, std::uint64_t count, Take take)
{
    if (runsPastKnownEnd(input, count))
        return ReadOutcome::endOfFile;
    while (count > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, windowSize));
        const std::span<const std::uint8_t> piece = takeSome(input, wanted);
        if (!take(piece))
            return ReadOutcome::complete;
        if (piece.size() < wanted)
            return outcomeOf(input);
        count -= wanted;
    }
    return ReadOutcome::complete;
}

// How many bytes reading on may pass in a stream of unknown size: up to the
// limit set where it first began.
std::uint64_t leftToReadOn(ImageInput& input)
{
    if (!input.readOnLimit)
        input.readOnLimit = input.position + mostReadOn;
    return *input.readOnLimit - std::min(input.position, *input.readOnLimit);
}

// Reading on stopped at its limit: whether the stream ends there, seen
// without passing another byte.
void noteWhetherEnded(ImageInput& input)
{
    if (input.size || input.atEnd || input.failed)
        return;
    fillWindow(input, 1);
    input.endNotFound = buffered(input) > 0;
}

bool grow(OwnedBytes& bytes, std::size_t& capacity, std::size_t wanted)
{
    if (wanted <= capacity)
        return true;
    // realloc, not new and copy: large blocks are moved by remapping their
    // pages, so growing never holds two copies.
    void* grown = std::realloc(bytes.get(), wanted);
    if (grown == nullptr)
        return false;
    static_cast<void>(bytes.release());
    bytes.reset(static_cast<std::uint8_t*>(grown));
    capacity = wanted;
    return true;
}

}  // namespace

ImageInput fileInput(std::FILE* file)
{
    ImageInput input;
    input.descriptor = descriptorOf(file);
    input.size = regularFileSize(input.descriptor);
    input.window.reset(static_cast<std::uint8_t*>(std::malloc(windowSize)));
    input.windowBytes = input.window.get();
    input.windowCapacity = input.windowAllocated = windowSize;
    if (!input.window) {
        input.failed = true;
        input.error = ENOMEM;
    }
    return input;
}

void StopStripes::operator()(StripeReader* stripes) const
{
    delete stripes;
}

unsigned idleStripeReaders()
{
    return idleProcessors().value_or(0);
}

void readInStripes(ImageInput& input, std::uint64_t smallestFile, const StripeShare& share, unsigned idle)
{
    const unsigned threads = std::min(share.threads, idle);
    if (input.descriptor < 0 || !input.size || *input.size < smallestFile || threads == 0 || input.failed ||
        input.position != 0 || input.stripes)
        return;
    const std::optional<std::uint64_t> start = filePosition(input.descriptor);
    if (!start || *start >= *input.size)
        return;
    try {
        input.stripes.reset(new StripeReader(input.descriptor, *start, *input.size, threads, share.buffers));
    } catch (const std::system_error&) {
        // No thread to be had: the file is read on the decoding thread.
    } catch (const std::bad_alloc&) {
    }
}

ImageInput descriptorInput(int descriptor, std::optional<std::uint64_t> size, KeptWindow& kept)
{
    ImageInput input;
    input.descriptor = descriptor;
    input.size = size;
    // Larger files are read in windows that stay in the processor's cache.
    const bool whole = size && *size <= wholeFileSize;
    const std::size_t capacity = whole ? std::max(windowSize, static_cast<std::size_t>(*size)) : windowSize;
    if (kept.allocated < capacity) {
        // Grown in steps, so that a collection of growing images reallocates seldom.
        const std::size_t grown = std::min(wholeFileSize, std::max(capacity, 2 * kept.allocated));
        kept.bytes.reset(static_cast<std::uint8_t*>(std::malloc(grown)));
        kept.allocated = kept.bytes ? grown : 0;
    }
    input.window = std::move(kept.bytes);
    input.windowBytes = input.window.get();
    input.windowAllocated = kept.allocated;
    input.windowCapacity = capacity;
    kept.allocated = 0;
    if (!input.window) {
        input.failed = true;
        input.error = ENOMEM;
    }
    return input;
}

void giveBack(ImageInput& input, KeptWindow& kept)
{
    kept.bytes = std::move(input.window);
    kept.allocated = kept.bytes ? input.windowAllocated : 0;
    input.windowBytes = nullptr;
    input.windowStart = input.windowEnd = input.windowCapacity = input.windowAllocated = 0;
}

ImageInput memoryInput(std::span<const std::uint8_t> bytes)
{
    ImageInput input;
    input.memory = bytes;
    input.size = bytes.size();
    return input;
}

ReadOutcome readExactly(ImageInput& input, std::span<std::uint8_t> destination)
{
    // A record header or body that the window holds, as most do.
    if (input.descriptor >= 0 && input.observer == nullptr && buffered(input) >= destination.size()) {
        std::memcpy(destination.data(), input.windowBytes + input.windowStart, destination.size());
        input.windowStart += destination.size();
        input.position += destination.size();
        return ReadOutcome::complete;
    }
    std::size_t got = 0;
    while (got < destination.size()) {
        const std::span<const std::uint8_t> piece = takeSome(input, destination.size() - got);
        if (piece.empty())
            return outcomeOf(input);
        std::memcpy(destination.data() + got, piece.data(), piece.size());
        got += piece.size();
    }
    return ReadOutcome::complete;
}

void BlockBytes::drop()
{
    bytes_ = {};
    owned_.reset();
    if (budget_ != nullptr && charged_ != 0)
        budget_->release(charged_);
    charged_ = 0;
}

ReadOutcome readBlock(ImageInput& input, std::uint64_t count, BlockBytes& block)
{
    block.drop();
    if (runsPastKnownEnd(input, count))
        return ReadOutcome::endOfFile;
    // Where it lies, when it fits in the window, or lies in the stripe being passed.
    if (input.descriptor >= 0 && (count <= input.windowCapacity || count <= buffered(input))) {
        fillWindow(input, static_cast<std::size_t>(std::min<std::uint64_t>(count, input.windowCapacity)));
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered(input)));
        block.bytes_ = {input.windowBytes + input.windowStart, got};
        input.windowStart += got;
        input.position += got;
        observed(input, block.bytes_);
        return got == count ? ReadOutcome::complete : outcomeOf(input);
    }
    // A copy of its own: what the window holds, then the rest straight from the file.
    std::size_t capacity = 0;
    std::size_t filled = 0;
    while (filled < count) {
        const std::uint64_t left = count - filled;
        // Known to be there: all at once. Otherwise as the bytes arrive.
        const auto step = static_cast<std::size_t>(
            input.size ? left : std::min<std::uint64_t>({left, std::max(filled, firstGrowth), largestGrowth}));
        if (input.budget != nullptr && filled + step > capacity) {
            input.budget->acquire(filled + step - capacity, block.charged_);
            block.budget_ = input.budget;
            block.charged_ += filled + step - capacity;
        }
        if (!grow(block.owned_, capacity, filled + step)) {
            input.failed = true;
            input.error = ENOMEM;
            return ReadOutcome::readError;
        }
        std::size_t got = 0;
        if (input.descriptor < 0 || input.stripes || buffered(input) > 0) {
            const std::span<const std::uint8_t> piece = takeSome(input, step);
            std::memcpy(block.owned_.get() + filled, piece.data(), piece.size());
            got = piece.size();
        } else {
            got = readFromFile(input, block.owned_.get() + filled, step, step);
            input.position += got;
            observed(input, {block.owned_.get() + filled, got});
        }
        filled += got;
        block.bytes_ = {block.owned_.get(), filled};
        if (got < step && (input.descriptor < 0 || buffered(input) == 0) && (input.atEnd || input.failed))
            return outcomeOf(input);
    }
    return ReadOutcome::complete;
}

std::uint32_t checksumOfBlock(const ImageInput& input, std::span<const std::uint8_t> block, std::uint64_t start)
{
    // Not when it began in the stripe before, and was put together in the room before this one's bytes or copied.
    if (!input.stripes || start < input.stripeStart)
        return crc32Update(block, 0);
    const std::uint64_t offset = start - input.stripeStart;
    const std::uint64_t firstChunk = (offset + crc32ChunkSize - 1) / crc32ChunkSize;
    const std::uint64_t endChunk = (offset + block.size()) / crc32ChunkSize;
    if (endChunk <= firstChunk || endChunk > input.stripeChunkRegisters.size())
        return crc32Update(block, 0);
    const auto head = static_cast<std::size_t>(firstChunk * crc32ChunkSize - offset);
    const auto tail = static_cast<std::size_t>(offset + block.size() - endChunk * crc32ChunkSize);
    return crc32OverChunks(0, block.first(head),
                           input.stripeChunkRegisters.subspan(static_cast<std::size_t>(firstChunk),
                                                              static_cast<std::size_t>(endChunk - firstChunk)),
                           block.last(tail));
}

std::span<const std::uint8_t> peekBytes(ImageInput& input, std::size_t count)
{
    if (input.descriptor < 0) {
        const std::uint64_t left = input.memory.size() - input.position;
        return input.memory.subspan(static_cast<std::size_t>(input.position),
                                    static_cast<std::size_t>(std::min<std::uint64_t>(count, left)));
    }
    fillWindow(input, std::min(count, windowSize));
    return {input.windowBytes + input.windowStart, std::min(count, buffered(input))};
}

ReadOutcome checksumBytes(ImageInput& input, std::uint64_t count, std::uint32_t& crc)
{
    return readInPieces(input, count, [&crc](std::span<const std::uint8_t> piece) {
        crc = crc32Update(piece, crc);
        return true;
    });
}

ReadOutcome skipBytes(ImageInput& input, std::uint64_t count)
{
    if (runsPastKnownEnd(input, count))
        return ReadOutcome::endOfFile;
    const std::uint64_t beyondWindow = count - std::min<std::uint64_t>(count, buffered(input));
    // A seek throws the window away: only distant bytes are worth it, and only unobserved.
    if (input.descriptor < 0 || !input.size || beyondWindow <= windowSize || input.observer != nullptr || input.stripes)
        return readInPieces(input, count, [](std::span<const std::uint8_t>) { return true; });
    input.position += buffered(input);
    input.windowStart = input.windowEnd = 0;
    if (!seekForward(input.descriptor, beyondWindow)) {
        input.failed = true;
        input.error = errno;
        return ReadOutcome::readError;
    }
    input.position += beyondWindow;
    return ReadOutcome::complete;
}

std::optional<std::uint64_t> findNonzeroByte(ImageInput& input)
{
    static constexpr std::array<std::uint8_t, 1 << 16> zeros{};
    std::optional<std::uint64_t> found;
    const std::uint64_t left = input.size ? *input.size - std::min(input.position, *input.size) : leftToReadOn(input);
    readInPieces(input, left, [&](std::span<const std::uint8_t> piece) {
        // Whole runs of zeros at memcmp's speed.
        for (std::size_t at = 0; at < piece.size(); at += zeros.size()) {
            const std::span<const std::uint8_t> run = piece.subspan(at, std::min(zeros.size(), piece.size() - at));
            if (std::memcmp(run.data(), zeros.data(), run.size()) == 0)
                continue;
            const auto nonzero = std::find_if(run.begin(), run.end(), [](std::uint8_t byte) { return byte != 0; });
            found = input.position - piece.size() + at + static_cast<std::uint64_t>(nonzero - run.begin());
            return false;
        }
        return true;
    });
    if (!found)
        noteWhetherEnded(input);
    return found;
}

ReadOutcome passTheRest(ImageInput& input)
{
    std::uint64_t left = input.size ? UINT64_MAX : leftToReadOn(input);
    while (left > 0) {
        const std::size_t taken =
            takeSome(input, static_cast<std::size_t>(std::min<std::uint64_t>(left, windowSize))).size();
        if (taken == 0)
            break;
        left -= taken;
    }
    noteWhetherEnded(input);
    return outcomeOf(input);
}

}  // namespace disklens
