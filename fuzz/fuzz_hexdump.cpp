// Both hex dump writers on the input's image bytes, at an offset anywhere in
// the 64-bit range, must write the same lines, one for every sixteen bytes.
// The first parameter byte chooses how the offset is made: a value of any
// bit length (so that every width of the offset column is reached), one
// just below 2^64, or one just below a power of ten; the next bytes give it.
#include "target_failure.h"
#include "tool_runs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

std::uint64_t offsetFrom(std::string_view parameters)
{
    if (parameters.empty())
        return 0;
    std::uint64_t value = 0;
    for (std::size_t index = 1; index < std::min<std::size_t>(parameters.size(), 9); ++index)
        value = value << 8 | static_cast<unsigned char>(parameters[index]);
    const auto choice = static_cast<unsigned char>(parameters[0]);
    const unsigned small = static_cast<unsigned char>(value);
    switch (choice % 3) {
    case 0: {
        const unsigned bits = choice / 3 % 65;  // 0 to 64
        if (bits == 0)
            return 0;
        const std::uint64_t top = std::uint64_t{1} << (bits - 1);
        return top | (value & (top - 1));
    }
    case 1:
        return UINT64_MAX - small;
    default: {
        std::uint64_t power = 10;
        for (unsigned digits = choice / 3 % 19; digits > 0; --digits)
            power *= 10;
        return power - small % 40;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    const std::uint64_t offset = offsetFrom(input.path);
    const std::string portable = fuzzing::hexDumped(fuzzing::HexWriter::portable, input.image, offset);
    if (fuzzing::hexDumped(fuzzing::HexWriter::ssse3, input.image, offset) != portable)
        fuzzing::fail("fuzz_hexdump", "the two writers disagree at offset " + std::to_string(offset));
    if (static_cast<std::size_t>(std::count(portable.begin(), portable.end(), '\n')) != (input.image.size() + 15) / 16)
        fuzzing::fail("fuzz_hexdump", "not one line for every sixteen bytes");
    return 0;
}
