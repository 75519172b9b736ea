// Reading a file by its descriptor, past the C runtime's buffering: how the
// image input reads, steps over distant bytes and learns what a file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace disklens {

// The descriptor behind an open stream.
int descriptorOf(std::FILE* stream);

// One read of at most `count` bytes: how many arrived (0 at the end of the
// file), or -1 with errno set on an error other than an interruption.
std::int64_t readSome(int descriptor, std::uint8_t* destination, std::size_t count);

// One read of at most `count` bytes from `offset`, leaving alone the position
// the other reads go on from: as readSome. Several threads may read one file so.
std::int64_t readAt(int descriptor, std::uint8_t* destination, std::size_t count, std::uint64_t offset);

// Where the file's position stands, or nothing with errno set.
std::optional<std::uint64_t> filePosition(int descriptor);

// Moves the file's position `count` bytes on; false with errno set when it cannot.
bool seekForward(int descriptor, std::uint64_t count);

// What a regular file holds, or nothing for pipes, terminals, devices and
// the kernel's own files, which claim 0 and hold more.
std::optional<std::uint64_t> regularFileSize(int descriptor);

// How an image is opened: one that a walk found to be a regular file without
// waiting, should it have become a FIFO since; one named may be a FIFO that
// is read once its writer comes.
enum class Opening { mayWait, noWait };

// An image opened for reading by its descriptor, with what one look at it
// tells: its kind, and its size as regularFileSize gives it.
struct OpenedImage {
    int descriptor = -1;
    bool regular = false;
    std::optional<std::uint64_t> size;
};

// `utf8Path` opened for reading; a descriptor of -1, with errno set, when it
// cannot be, or is a folder (EISDIR): one opens on some systems, and would
// read as an empty image. Closed by closeImage.
OpenedImage openImageFile(const char* utf8Path, Opening opening);
void closeImage(const OpenedImage& image);

}  // namespace disklens
