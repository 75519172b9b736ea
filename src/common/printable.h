// Text from outside the tool (a path, a name) made safe for a terminal, and
// the columns it takes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklens {

// Every character a terminal would act on rather than show becomes '?': the
// C0 controls, DEL, the C1 controls (0x9B alone is CSI to an 8-bit
// terminal), and the format and bidirectional controls that hide or reorder
// what follows (U+200B..U+200F, U+202A..U+202E, U+2066..U+2069, U+FEFF); so
// does each byte that is not part of valid UTF-8. Every other character
// stays, so UTF-8 names show as they are.
std::string printablePath(std::string_view path);

// The columns a terminal gives `codePoint`: 2 for East Asian Wide and
// Fullwidth, 0 for a combining mark, 1 for the rest.
std::size_t columnsOfCharacter(std::uint32_t codePoint);

// The columns a terminal gives `shown`, a text printablePath made.
std::size_t columnsOf(std::string_view shown);

}  // namespace disklens
