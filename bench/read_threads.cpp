// The floor of a collection check on this machine: threads that do nothing
// but read() each file whole, in 1 MiB pieces into one buffer a thread, each
// thread taking the next file as the check's jobs do. No checksum: a CRC-32
// runs faster than the kernel copies, so reading is what bounds a check.
//   disklens_read_threads THREADS PATH...    (THREADS 0: one a processor)
// PATH is a file, or a folder whose images are read as a check finds them.
#include "image_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: disklens_read_threads THREADS PATH...\n");
        return 1;
    }
    const int asked = std::atoi(argv[1]);
    const unsigned threads =
        asked > 0 ? static_cast<unsigned>(asked) : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<std::string> files = benchtiming::imageFiles({argv + 2, argv + argc});

    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (unsigned thread = 0; thread < threads; ++thread)
        readers.emplace_back([&] {
            // Left uninitialised, as a reader's buffer is: only the pages a read fills are touched.
            constexpr std::size_t pieceBytes = std::size_t{1} << 20;
            const std::unique_ptr<char[]> piece(new char[pieceBytes]);
            std::uint64_t read = 0;
            for (std::size_t index = next++; index < files.size(); index = next++) {
                const int file = ::open(files[index].c_str(), O_RDONLY | O_CLOEXEC);
                ssize_t got = -1;
                while (file >= 0 && (got = ::read(file, piece.get(), pieceBytes)) > 0)
                    read += static_cast<std::uint64_t>(got);
                if (got < 0) {
                    std::fprintf(stderr, "disklens_read_threads: could not read %s\n", files[index].c_str());
                    failed = true;
                }
                if (file >= 0)
                    ::close(file);
            }
            bytes += read;
        });
    for (std::thread& reader : readers)
        reader.join();
    std::printf("%zu files, %llu bytes, %u threads\n", files.size(), static_cast<unsigned long long>(bytes.load()),
                threads);
    return failed ? 1 : 0;
}
