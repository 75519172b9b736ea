/*
 * Makes scratch folders, anonymous streams and sparse files through POSIX calls, and names two
 * Linux paths whose use fails. Folders and streams report failure by exception, while writeSparse
 * uses ASSERT macros, which record a fatal failure and return from writeSparse alone, so the
 * calling test runs on unless it checks for that.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace disklens::testing {

std::filesystem::path scratchDirectory(const std::string& name)
{
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    // Clears what an earlier call with the same name, or an old process with the same id, left
    // behind.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

std::FILE* temporaryStream()
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("no temporary file");
    ::fcntl(fileno(file), F_SETFD, FD_CLOEXEC);
    return file;
}

void writeSparse(const std::string& path, const vqdbuild::Bytes& head, std::uint64_t tailAt,
                 const vqdbuild::Bytes& tail, std::uint64_t size)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pwrite(file, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    if (!tail.empty()) {
        ASSERT_EQ(::pwrite(file, tail.data(), tail.size(), static_cast<off_t>(tailAt)),
                  static_cast<ssize_t>(tail.size()));
    }
    // Lengthens the file without writing, so the gap reads as zeros. Taking the larger end keeps
    // the tail whole: a tail of 10 bytes at 100 with a size of 50 gives 110 bytes.
    ASSERT_EQ(::ftruncate(file, static_cast<off_t>(std::max<std::uint64_t>(size, tailAt + tail.size()))), 0);
    ::close(file);
}

std::optional<std::string> fullDevicePath()
{
    return "/dev/full";
}

std::optional<std::string> unreadableFilePath()
{
    return "/proc/self/mem";
}

}  // namespace disklens::testing
