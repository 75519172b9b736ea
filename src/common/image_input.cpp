#include "common/image_input.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace disklens {
namespace {

constexpr std::size_t firstReadStep = std::size_t{1} << 16;

}  // namespace

ImageInput fileInput(std::FILE* file)
{
    ImageInput input;
    input.file = file;
    return input;
}

ImageInput memoryInput(std::span<const std::uint8_t> bytes)
{
    ImageInput input;
    input.memory = bytes;
    return input;
}

std::size_t readInput(ImageInput& input, std::uint8_t* destination, std::size_t count)
{
    if (input.atEnd || input.failed || count == 0)
        return 0;
    std::size_t got = 0;
    if (input.file != nullptr) {
        got = std::fread(destination, 1, count, input.file);
        if (got < count) {
            if (std::ferror(input.file) != 0)
                input.failed = true;
            else
                input.atEnd = true;
        }
    } else {
        const std::uint64_t left = input.memory.size() - input.position;
        got = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        if (got > 0)  // an empty image may have no storage at all
            std::memcpy(destination, input.memory.data() + input.position, got);
        if (got < count)
            input.atEnd = true;
    }
    input.position += got;
    return got;
}

bool readExactly(ImageInput& input, std::vector<std::uint8_t>& buffer, std::uint64_t count)
{
    buffer.clear();
    std::uint64_t step = std::min<std::uint64_t>(count, firstReadStep);
    while (buffer.size() < count) {
        const std::size_t filled = buffer.size();
        buffer.resize(filled + static_cast<std::size_t>(step));
        const std::size_t got = readInput(input, buffer.data() + filled, static_cast<std::size_t>(step));
        if (got < step) {
            buffer.resize(filled + got);
            return false;
        }
        step = std::min<std::uint64_t>(count - buffer.size(), buffer.size());
    }
    return true;
}

bool skipExactly(ImageInput& input, std::uint64_t count)
{
    if (input.file == nullptr) {
        const std::uint64_t left = input.memory.size() - input.position;
        if (count > left) {
            input.position += left;
            input.atEnd = true;
            return false;
        }
        input.position += count;
        return true;
    }
    std::array<std::uint8_t, firstReadStep> scratch;
    while (count > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
        if (readInput(input, scratch.data(), step) < step)
            return false;
        count -= step;
    }
    return true;
}

}  // namespace disklens
