// The two kinds of text an SVG picture is made of: words from outside the
// tool, escaped into printable ASCII, and decimal numbers.
#pragma once

#include "common/output.h"

#include <string>
#include <string_view>
#include <vector>

namespace disklens {

// XML character data or an attribute value: '&', '<', '>', '"' and '\'' as
// entities, every well-formed UTF-8 character beyond ASCII as a character
// reference, and every control byte, C1 control and byte of broken UTF-8 as '?'.
void writeXmlText(Output& out, std::string_view text);

// `text` in lines that each fit `width` pixels in the map's bold type of
// `size` pixels, by an estimate of each character's width that errs wide. A
// line ends after a '/' or '\\' where one lies in its second half, else
// after a ' ', '-', '_' or '.' there. Past `maxLines` (at least 1) lines the
// middle is left out: the last line is "..." and as much of the end as fits.
// Control bytes are '?' in the lines, as writeXmlText shows them.
std::vector<std::string> fittedLines(std::string_view text, double width, double size, std::size_t maxLines);

// Prose in lines that each fit `width` pixels, by the same estimate, broken
// at blanks; a word wider than a line is broken where the line ends. Past
// `maxLines` (at least 1) lines, the last one ends in " ..." after as many
// whole words as fit.
std::vector<std::string> wordLines(std::string_view text, double width, double size, std::size_t maxLines);

// At most one decimal, ties to the even tenth, without a trailing zero: a
// tenth of a pixel is finer than any screen shows a map. A negative value is
// written as 0, one past 10^8 as 10^8.
void writeDecimal(Output& out, double value);

// The same into `text`, which has room for 24 characters; returns the end.
char* formatDecimal(char* text, double value);

}  // namespace disklens
