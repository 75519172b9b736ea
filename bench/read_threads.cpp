// The ceiling of a collection check on this machine: threads that do nothing
// but read the images in 64 KiB pieces and CRC-32 them, each taking the next
// file, as the check's jobs do. Its speed-up over one thread is what the
// check's can reach, whatever else runs on the machine:
//   disklens_read_ceiling THREADS COLLECTION_DIR
#include "common/crc32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: disklens_read_ceiling THREADS COLLECTION_DIR\n");
        return 1;
    }
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[1])));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2]))
        if (entry.is_regular_file() && entry.path().extension() != ".txt")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());

    std::atomic<std::size_t> next{0};
    std::atomic<std::uint32_t> combined{0};
    std::vector<std::thread> readers;
    for (unsigned thread = 0; thread < threads; ++thread)
        readers.emplace_back([&] {
            std::vector<std::uint8_t> piece(std::size_t{1} << 16);
            for (std::size_t index = next++; index < files.size(); index = next++) {
                const int file = ::open(files[index].c_str(), O_RDONLY | O_CLOEXEC);
                std::uint32_t crc = 0;
                for (ssize_t got; file >= 0 && (got = ::read(file, piece.data(), piece.size())) > 0;)
                    crc = disklens::crc32Update({piece.data(), static_cast<std::size_t>(got)}, crc);
                if (file >= 0)
                    ::close(file);
                combined ^= crc;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    std::printf("%zu files, combined CRC-32 %08x\n", files.size(), static_cast<unsigned>(combined));
    return 0;
}
