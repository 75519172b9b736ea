// The image being decoded, read front to back exactly once, from a file or
// from memory. Every read says which of three things happened: all the bytes
// arrived, the file ended first, or reading failed. The position counts the
// bytes passed, so it is also the file's size once the end has been reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace disklens {

struct ImageInput {
    std::FILE* file = nullptr;             // read from here when set
    std::span<const std::uint8_t> memory;  // otherwise from here
    std::uint64_t position = 0;
    std::optional<std::uint64_t> size;  // known for memory and regular files: nothing past it is read
    bool seekable = false;              // a regular file: bytes that are not looked at are stepped over
    bool atEnd = false;                 // the end of the image was reached
    bool failed = false;                // a read error, not the end of the file
    int error = 0;                      // errno of the read error
};

ImageInput fileInput(std::FILE* file);
ImageInput memoryInput(std::span<const std::uint8_t> bytes);

enum class ReadOutcome { complete, endOfFile, readError };

// Bytes that a decoder reads, held for as long as it needs them.
class ByteBuffer {
public:
    std::span<std::uint8_t> bytes() const { return {data_.get(), size_}; }
    bool grow(std::size_t capacity);
    void resize(std::size_t size) { size_ = size; }  // at most the capacity
    std::size_t capacity() const { return capacity_; }
    std::uint8_t* data() const { return data_.get(); }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads `destination.size()` bytes; on a shortfall the position still counts what arrived.
ReadOutcome readExactly(ImageInput& input, std::span<std::uint8_t> destination);

// Reads `count` bytes into `buffer`. When the image's size is known, a count
// past its end reads nothing; otherwise the buffer grows in steps of at most
// 16 MiB as bytes arrive. Either way memory follows what the file holds, not
// what it claims.
ReadOutcome readBlock(ImageInput& input, std::uint64_t count, ByteBuffer& buffer);

// Passes over `count` bytes, carrying the checksum `crc` over them, in pieces.
ReadOutcome checksumBytes(ImageInput& input, std::uint64_t count, std::uint32_t& crc);

// Passes over `count` bytes without looking at them.
ReadOutcome skipBytes(ImageInput& input, std::uint64_t count);

// Reads on to the end; returns the position of the first nonzero byte, if any.
std::optional<std::uint64_t> findNonzeroByte(ImageInput& input);

}  // namespace disklens
