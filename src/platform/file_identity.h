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
