#include "checks/fuzz_input.h"

#include <algorithm>

namespace vqdbuild {

FuzzInput parseFuzzInput(std::span<const std::uint8_t> data)
{
    FuzzInput input{};
    if (data.empty())
        return input;
    const std::uint8_t first = data[0];
    input.options = {(first & 1) != 0, (first & 2) != 0, (first & 4) != 0};
    const std::size_t pathLength = std::min<std::size_t>(first >> 3, data.size() - 1);
    input.path = {reinterpret_cast<const char*>(data.data() + 1), pathLength};
    input.image = data.subspan(1 + pathLength);
    return input;
}

Bytes fuzzSeed(disklens::RunOptions options, std::string_view path, const Bytes& image)
{
    const std::size_t pathLength = std::min<std::size_t>(path.size(), 31);
    Bytes seed{static_cast<std::uint8_t>((options.dumpData ? 1 : 0) | (options.dumpImages ? 2 : 0) |
                                         (options.skipNoise ? 4 : 0) | pathLength << 3)};
    append(seed, text(path.substr(0, pathLength)));
    append(seed, image);
    return seed;
}

}  // namespace vqdbuild
