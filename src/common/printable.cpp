/*
 * Replaces what a path should not show raw with question marks, and counts the columns a text
 * takes. Both walks decode UTF-8 one character at a time and treat a decoded length of 0 as one
 * bad byte.
 */
#include "common/printable.h"

#include "common/character_columns_table.h"
#include "common/utf8.h"

#include <algorithm>
#include <iterator>

namespace disklens {
namespace {

// Control, zero-width and direction characters and the byte order mark; 0x202E, for one, would
// reverse the text after it.
bool actedOn(std::uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
           (codePoint >= 0x200B && codePoint <= 0x200F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

template <std::size_t Size>
bool within(const CodePointRange (&ranges)[Size], std::uint32_t codePoint)
{
    // Finds the first range starting past the code point, so only the one before can hold it; the
    // ranges must be sorted and must not overlap.
    const auto* const after =
        std::upper_bound(std::begin(ranges), std::end(ranges), codePoint,
                         [](std::uint32_t code, const CodePointRange& range) { return code < range.first; });
    return after != std::begin(ranges) && codePoint <= std::prev(after)->last;
}

}  // namespace

std::string printablePath(std::string_view path)
{
    std::string shown;
    shown.reserve(path.size());
    for (std::size_t index = 0; index < path.size();) {
        const Utf8Sequence character = decodeUtf8(path, index);
        // Stepping a single byte keeps the loop moving and gives each bad byte its own mark.
        if (character.length == 0) {
            shown += '?';
            ++index;
            continue;
        }
        if (actedOn(character.codePoint))
            shown += '?';
        else
            shown.append(path.substr(index, character.length));
        index += character.length;
    }
    return shown;
}

std::size_t columnsOfCharacter(std::uint32_t codePoint)
{
    // Spares common text both searches; control characters count as 1 too.
    if (codePoint < 0x300)
        return 1;
    if (within(zeroColumnCharacters, codePoint))
        return 0;
    return within(twoColumnCharacters, codePoint) ? 2 : 1;
}

std::size_t columnsOf(std::string_view shown)
{
    std::size_t columns = 0;
    for (std::size_t index = 0; index < shown.size();) {
        const Utf8Sequence character = decodeUtf8(shown, index);
        columns += character.length != 0 ? columnsOfCharacter(character.codePoint) : 1;
        index += std::max<std::size_t>(character.length, 1);
    }
    return columns;
}

}  // namespace disklens
