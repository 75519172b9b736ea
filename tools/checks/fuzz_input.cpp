/*
 * Converts between raw fuzz bytes and their parsed forms, in both directions: whole inputs, and
 * the command target's parameter bytes. The parsers accept any bytes and shorten a count that runs
 * past the end; the writers cut what a count field cannot hold. The parsed path and image are
 * views into the input, which must outlive them.
 */
#include "checks/fuzz_input.h"

#include <algorithm>

namespace vqdbuild {

FuzzInput parseFuzzInput(std::span<const std::uint8_t> data)
{
    FuzzInput input{};
    if (data.empty())
        return input;
    // A first byte of 0x2B sets the first two options and asks for 5 parameter bytes; if only 2
    // bytes follow, both become the path and the image is empty.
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
    // A length of at most 31 shifted by 3 is at most 248, so it fits the byte beside the options.
    Bytes seed{static_cast<std::uint8_t>((options.dumpData ? 1 : 0) | (options.dumpImages ? 2 : 0) |
                                         (options.skipNoise ? 4 : 0) | pathLength << 3)};
    append(seed, text(path.substr(0, pathLength)));
    append(seed, image);
    return seed;
}

CommandLine parseCommandLine(std::string_view parameters)
{
    CommandLine line;
    if (parameters.empty())
        return line;
    const auto streams = static_cast<unsigned char>(parameters[0]);
    line.streams = {(streams & 1) != 0, (streams & 2) != 0, (streams & 4) != 0, (streams & 8) != 0,
                    (streams & 16) != 0};
    constexpr auto tokenCount = static_cast<unsigned>(CommandToken::count);
    for (std::size_t index = 1; index < parameters.size(); ++index) {
        // The modulo turns any byte into a token, so no input is refused.
        const auto token = static_cast<CommandToken>(static_cast<unsigned char>(parameters[index]) % tokenCount);
        line.tokens.push_back(token);
        if (token != CommandToken::rawBytes)
            continue;
        // Steps onto the count byte; a rawBytes token at the very end gets an empty argument.
        const std::size_t count =
            index + 1 < parameters.size() ? static_cast<unsigned char>(parameters[++index]) & 7u : 0;
        line.rawArguments.emplace_back(parameters.substr(index + 1, count));
        // Leaves the index on the last raw byte, and the loop steps past it.
        index += count;
    }
    return line;
}

std::string commandParameters(const CommandLine& line)
{
    std::string parameters(1, static_cast<char>((line.streams.outputFull ? 1 : 0) | (line.streams.errorFull ? 2 : 0) |
                                                (line.streams.sameFile ? 4 : 0) | (line.streams.errorTerminal ? 8 : 0) |
                                                (line.streams.outputImage ? 16 : 0)));
    std::size_t raw = 0;
    for (const CommandToken token : line.tokens) {
        parameters += static_cast<char>(token);
        if (token != CommandToken::rawBytes)
            continue;
        // A rawBytes token without an argument is written with a count of 0, so that the bytes
        // after it are still read as tokens.
        const std::string argument = raw < line.rawArguments.size() ? line.rawArguments[raw++].substr(0, 7) : "";
        parameters += static_cast<char>(argument.size());
        parameters += argument;
    }
    return parameters;
}

}  // namespace vqdbuild
