// Which file an open stream really is: the same file as another stream
// (a terminal, a pipe or a file), what kind of file it is, and its first bytes.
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

enum class FileKind {
    regular,
    terminal,    // a terminal or a console
    discarding,  // /dev/null, /dev/full, NUL: it keeps nothing it is given
    stream,      // a pipe, a FIFO or a socket
    device,      // a disk, a partition, or any other device
    folder,
};

// What the file behind an open stream is, as one look at it tells.
struct FileLook {
    FileKind kind = FileKind::stream;
    std::optional<FileIdentity> identity;
    std::uint64_t size = 0;  // as the system says: some regular files claim 0 and hold more
};

FileLook lookAt(std::FILE* stream);

// The first bytes of the regular file behind `stream`, read from its start
// without moving the stream (a write-only stream, as `>>` opens it, is read
// through a second opening).
struct StartRead {
    enum class Outcome {
        read,
        denied,  // the file's start cannot be read
        untold,  // the system will not let the start of this handle be read (Windows, a handle inherited)
    };
    Outcome outcome;
    std::size_t count = 0;  // how many were read
};

StartRead readStartOf(std::FILE* stream, std::span<std::uint8_t> bytes);

// The name of the file behind `stream` (UTF-8), where the system tells it; else empty.
std::string nameOf(std::FILE* stream);

}  // namespace disklens
