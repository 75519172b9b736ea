// A fuzz target without libFuzzer: every file named, and every file in every
// folder named, fed once to its LLVMFuzzerTestOneInput, in the order of their
// names. A target aborts on the first promise an input breaks, so the replay
// fails there, with the input's name on standard error just before it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files under `path`, or `path` itself when it is a file; none when it cannot be read.
std::optional<std::vector<fs::path>> inputsAt(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_directory(path, error))
        return fs::is_regular_file(path, error) ? std::optional(std::vector{path}) : std::nullopt;
    std::vector<fs::path> inputs;
    for (auto entry = fs::recursive_directory_iterator(path, error); !error && entry != fs::end(entry);
         entry.increment(error))
        if (entry->is_regular_file(error))
            inputs.push_back(entry->path());
    if (error)
        return std::nullopt;
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The input in a buffer of exactly its size, as libFuzzer hands it over, so
// that a read past its end is one past the allocation.
bool replay(const fs::path& input)
{
    std::ifstream file(input, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return false;
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    std::fprintf(stderr, "%s\n", input.string().c_str());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::optional<std::vector<fs::path>> inputs = inputsAt(argv[index]);
        if (!inputs) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[index]);
            return 2;
        }
        for (const fs::path& input : *inputs) {
            if (!replay(input)) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.string().c_str());
                return 2;
            }
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    // Nothing to replay is a mistake in the command, not a pass.
    return replayed == 0 ? 2 : 0;
}
