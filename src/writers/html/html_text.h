// Text from outside the tool (paths, words from an image, messages) written
// into the report page as data and never as markup: escaped for HTML text
// and attribute values, and for the JSON the page's script reads.
#pragma once

#include "common/output.h"

#include <string>
#include <string_view>

namespace disklens {

// `text` as the page shows it: bytes that are not UTF-8 as U+FFFD, the C0
// controls and DEL as their control pictures (U+2400...), and the C1
// controls as U+FFFD, and the format and bidirectional controls (U+200B-200F,
// U+202A-202E, U+2066-2069, U+FEFF) as a mark that names them ("‹U+202E›"),
// so that nothing shown is invisible or moves the text.
std::string shownText(std::string_view text);

// Shown text with & < > " ' as character references: right in an element's
// text and in an attribute's value in double quotes alike.
void writeHtmlText(Output& out, std::string_view shown);

// A JSON string that cannot end the <script> element it stands in, nor
// begin a comment there: '<', '>' and '&' are escaped, and so are U+2028 and
// U+2029, which some script parsers take for line ends.
void writeScriptString(Output& out, std::string_view shown);
// The same without its quotes, for a string written in pieces.
void writeScriptText(Output& out, std::string_view shown);

}  // namespace disklens
