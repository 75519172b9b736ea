// The files the tests make and read: scratch folders, temporary streams,
// sparse files, files that fail, and what the tool's text streams hold.
// Paths are UTF-8 on every system.
#pragma once

#include "builder/image_builder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace disklens::testing {

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const vqdbuild::Bytes& bytes);

// A new, empty folder in the temporary folder, named after `name` and this process.
std::filesystem::path scratchDirectory(const std::string& name);

// An anonymous file open for reading and writing, in binary mode; it is
// gone once closed. Its handle is not inherited by child processes.
std::FILE* temporaryStream();
// Everything `file` holds, from its start.
std::string contentsOf(std::FILE* file);

// `head` at the start, `tail` at `tailAt`, and zeros between and up to
// `size`, which take no room on the disk.
void writeSparse(const std::string& path, const vqdbuild::Bytes& head, std::uint64_t tailAt,
                 const vqdbuild::Bytes& tail, std::uint64_t size);

// What the tool writes to a text stream for `text`: the same on POSIX; on
// Windows, where a listing is a text file in Windows' own form, every line
// ends in CRLF.
std::string systemLineEnds(const std::string& text);

// A file that opens for writing and takes no byte (Linux's /dev/full), and
// one that opens for reading and cannot be read (Linux's /proc/self/mem).
// Windows has neither: under Wine, drive Z: reaches Linux's; on Windows
// itself these are empty.
std::optional<std::string> fullDevicePath();
std::optional<std::string> unreadableFilePath();

}  // namespace disklens::testing
