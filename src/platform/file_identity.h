// Which file an open stream really is: the same file as another stream
// (a terminal, a pipe or a file), and whether it is a regular file or a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace disklens {

// Which file it is: the same pair for every name and link of one file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Of the file behind a stream, and of the file a path names through its
// links, found without opening it; nothing when it cannot be told.
std::optional<FileIdentity> identityOf(std::FILE* stream);
std::optional<FileIdentity> identityOf(const char* utf8Path);

// The same file behind two open streams, under whatever names or links.
bool isSameFile(std::FILE* stream, std::FILE* otherStream);

// A regular file, not a terminal, pipe or device, is behind `stream`.
bool isRegularFile(std::FILE* stream);

// The first bytes of the regular file behind `stream`, read from its start
// without moving the stream (a write-only stream, as `>>` opens it, is read
// through a second opening): how many were read, or nothing when the file
// cannot be read.
std::optional<std::size_t> readStartOf(std::FILE* stream, std::span<std::uint8_t> bytes);

// The name of the file behind `stream` (UTF-8), where the system tells it; else empty.
std::string nameOf(std::FILE* stream);

}  // namespace disklens
