#include "common/json_text.h"

#include "common/format.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace disklens {
namespace {

void putEscape(Output& out, std::uint32_t unit)
{
    print<"\\u%04x">(out, unit);
}

void putCodePoint(Output& out, std::uint32_t codePoint)
{
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        if (codePoint == '"' || codePoint == '\\')
            writeText(out, "\\");
        const char character = static_cast<char>(codePoint);
        writeText(out, {&character, 1});
    } else if (codePoint < 0x10000) {
        putEscape(out, codePoint);
    } else {
        const std::uint32_t offset = codePoint - 0x10000;
        putEscape(out, 0xD800 + (offset >> 10));
        putEscape(out, 0xDC00 + (offset & 0x3FF));
    }
}

consteval std::array<std::array<char, 2>, 256> makeHexPairs()
{
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < 256; ++byte)
        pairs[byte] = {formatting::lowerHexDigits[byte >> 4], formatting::lowerHexDigits[byte & 0x0F]};
    return pairs;
}

constexpr auto hexPairs = makeHexPairs();

}  // namespace

void writeJsonBytes(Output& out, std::string_view bytes)
{
    writeText(out, "\"");
    for (const char character : bytes) {
        const auto byte = static_cast<std::uint8_t>(character);
        if (byte >= 0x20 && byte < 0x7F)
            putCodePoint(out, byte);
        else
            putEscape(out, byte);
    }
    writeText(out, "\"");
}

bool writeJsonPath(Output& out, std::string_view path)
{
    bool valid = true;
    writeText(out, "\"");
    for (std::size_t index = 0; index < path.size();) {
        const Utf8Sequence sequence = decodeUtf8(path, index);
        valid = valid && sequence.length != 0;
        putCodePoint(out, sequence.length != 0 ? sequence.codePoint : 0xFFFD);
        index += std::max<std::size_t>(sequence.length, 1);
    }
    writeText(out, "\"");
    return valid;
}

void writeJsonHex(Output& out, StreamBytes bytes)
{
    writeText(out, "\"");
    constexpr std::size_t piece = 4096;
    for (std::size_t start = 0; start < bytes.size(); start += piece) {
        const std::size_t count = std::min(piece, bytes.size() - start);
        char* next = reserveOutput(out, 2 * count);
        for (std::size_t index = 0; index < count; ++index)
            std::memcpy(next + 2 * index, hexPairs[bytes[start + index]].data(), 2);
        commitOutput(out, 2 * count);
    }
    writeText(out, "\"");
}

void writeJsonPathFields(Output& out, std::string_view path)
{
    print<"\"path\":">(out);
    const bool utf8 = writeJsonPath(out, path);
    print<",\"path_utf8\":%s">(out, utf8 ? "true" : "false");
    if (!utf8) {
        print<",\"path_hex\":">(out);
        writeJsonHex(out, {reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    }
}

}  // namespace disklens
