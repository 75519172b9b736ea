#include "common/image_input.h"

#include "common/crc32.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

namespace disklens {
namespace {

constexpr std::size_t pieceSize = std::size_t{1} << 16;
constexpr std::size_t largestGrowth = std::size_t{16} << 20;

// What a regular file holds, or nothing for pipes, terminals and devices.
std::optional<std::uint64_t> regularFileSize(std::FILE* file)
{
#ifdef _WIN32
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
#else
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
#endif
    // Files of the kernel's own file systems claim 0 and hold more.
    if (status.st_size <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool seekForward(std::FILE* file, std::uint64_t count)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(count), SEEK_CUR) == 0;
#else
    return fseeko(file, static_cast<off_t>(count), SEEK_CUR) == 0;
#endif
}

// Reads up to `count` bytes and returns how many arrived; once the end or an
// error has been met, nothing more is read.
std::size_t readSome(ImageInput& input, std::uint8_t* destination, std::size_t count)
{
    if (input.atEnd || input.failed || count == 0)
        return 0;
    std::size_t got = 0;
    if (input.file != nullptr) {
        got = std::fread(destination, 1, count, input.file);
        if (got < count) {
            if (std::ferror(input.file) != 0) {
                input.failed = true;
                input.error = errno;
            } else {
                input.atEnd = true;
            }
        }
    } else {
        const std::uint64_t left = input.memory.size() - input.position;
        got = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        if (got > 0)  // an empty image may have no storage at all
            std::memcpy(destination, input.memory.data() + input.position, got);
        if (got < count)
            input.atEnd = true;
    }
    input.position += got;
    return got;
}

ReadOutcome outcomeOf(const ImageInput& input)
{
    return input.failed ? ReadOutcome::readError : ReadOutcome::endOfFile;
}

// A count past the known end: nothing is read, the position moves to the end.
bool runsPastKnownEnd(ImageInput& input, std::uint64_t count)
{
    if (!input.size || count <= *input.size - std::min(input.position, *input.size))
        return false;
    input.position = std::max(input.position, *input.size);
    input.atEnd = true;
    return true;
}

// Hands `count` bytes to `take` in pieces, until it returns false.
template <typename Take>
ReadOutcome readInPieces(ImageInput& input, std::uint64_t count, Take take)
{
    if (runsPastKnownEnd(input, count))
        return ReadOutcome::endOfFile;
    if (input.file == nullptr) {
        // As for a file, the position is past the piece when `take` sees it.
        const auto piece =
            input.memory.subspan(static_cast<std::size_t>(input.position), static_cast<std::size_t>(count));
        input.position += count;
        take(piece);
        return ReadOutcome::complete;
    }
    std::array<std::uint8_t, pieceSize> piece;
    while (count > 0) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        const std::size_t got = readSome(input, piece.data(), step);
        if (!take(std::span<const std::uint8_t>(piece.data(), got)))
            return ReadOutcome::complete;
        if (got < step)
            return outcomeOf(input);
        count -= step;
    }
    return ReadOutcome::complete;
}

}  // namespace

ImageInput fileInput(std::FILE* file)
{
    ImageInput input;
    input.file = file;
    input.size = regularFileSize(file);
    input.seekable = input.size.has_value();
    return input;
}

ImageInput memoryInput(std::span<const std::uint8_t> bytes)
{
    ImageInput input;
    input.memory = bytes;
    input.size = bytes.size();
    return input;
}

bool ByteBuffer::grow(std::size_t capacity)
{
    if (capacity <= capacity_)
        return true;
    // realloc, not new and copy: large blocks are moved by remapping their
    // pages, so growing never holds two copies.
    void* grown = std::realloc(data_.get(), capacity);
    if (grown == nullptr)
        return false;
    static_cast<void>(data_.release());
    data_.reset(static_cast<std::uint8_t*>(grown));
    capacity_ = capacity;
    return true;
}

ReadOutcome readExactly(ImageInput& input, std::span<std::uint8_t> destination)
{
    if (readSome(input, destination.data(), destination.size()) == destination.size())
        return ReadOutcome::complete;
    return outcomeOf(input);
}

ReadOutcome readBlock(ImageInput& input, std::uint64_t count, ByteBuffer& buffer)
{
    buffer.resize(0);
    if (runsPastKnownEnd(input, count))
        return ReadOutcome::endOfFile;
    std::size_t filled = 0;
    while (filled < count) {
        const std::uint64_t left = count - filled;
        // Known to be there: all at once. Otherwise as the bytes arrive.
        const std::uint64_t step =
            input.size ? left : std::min<std::uint64_t>({left, std::max(filled, pieceSize), largestGrowth});
        if (!buffer.grow(filled + static_cast<std::size_t>(step))) {
            input.failed = true;
            input.error = ENOMEM;
            return ReadOutcome::readError;
        }
        const std::size_t got = readSome(input, buffer.data() + filled, static_cast<std::size_t>(step));
        filled += got;
        buffer.resize(filled);
        if (got < step)
            return outcomeOf(input);
    }
    return ReadOutcome::complete;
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
    // A seek empties the stream's buffer: short distances are cheaper read.
    if (!input.seekable || count <= pieceSize)
        return readInPieces(input, count, [](std::span<const std::uint8_t>) { return true; });
    if (!seekForward(input.file, count)) {
        input.failed = true;
        input.error = errno;
        return ReadOutcome::readError;
    }
    input.position += count;
    return ReadOutcome::complete;
}

std::optional<std::uint64_t> findNonzeroByte(ImageInput& input)
{
    static constexpr std::array<std::uint8_t, pieceSize> zeros{};
    std::optional<std::uint64_t> found;
    const std::uint64_t left = input.size ? *input.size - std::min(input.position, *input.size) : UINT64_MAX;
    readInPieces(input, left, [&](std::span<const std::uint8_t> piece) {
        // Whole runs of zeros at memcmp's speed; memory hands over everything as one piece.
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
    return found;
}

}  // namespace disklens
