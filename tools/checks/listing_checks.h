// The promises every listing keeps, whatever the image and whatever its path:
// checked by the fuzz target and by the sweeps over damaged images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqdbuild {

// Empty when `listing` is a banner line and then lines that hold only bytes
// 0x20..0x7F, ending with a line end or with the one unterminated text
// "Unknown encoder type (N)"; otherwise what is wrong. The banner shows a
// path: no control byte (below 0x20, 0x7F, or a UTF-8 C1 control) but its
// line end, while other bytes of UTF-8 names stay.
std::string listingProblem(std::string_view listing);

// Empty when `text`, whatever the tool wrote to a stream, holds no control
// byte but line ends: none below 0x20 and no UTF-8 C1 control. (0x7F may
// stand in a hex dump's characters, as in every listing.)
std::string controlByteProblem(std::string_view what, std::string_view text);

// Empty when the diagnostic text holds only line ends and bytes 0x20..0x7F.
std::string diagnosticsProblem(std::string_view diagnostics);

// Empty when `json` is JSON Lines as the tool writes them: only printable
// ASCII and line ends, every line an object that starts with its "type", a
// "run" object first and a "summary" object last. (The objects' contents are
// checked by a real parser and the published schema.)
std::string jsonLinesProblem(std::string_view json);

// What each line of a text listing shows, one word per item: "record",
// "info", "track", "extension_info", "extension_track", "block",
// "descriptor", "gap", "gap_element", "looping", "data", "element",
// "problem". Continuation lines and hex dump lines belong to the item before
// them; the banner is left out.
std::vector<std::string_view> textListingItems(std::string_view listing);

// The same words for a JSON listing: the types of its objects, without the
// "run", "summary" and "alarm" objects (alarms are not in the text listing)
// and without an "info" object of an unknown encoder (whose text has no line
// of its own). The words lie in `json`.
std::vector<std::string_view> jsonListingItems(std::string_view json);

// How many lines of a text listing report a problem: those that begin, after
// their indentation, with "***", "Looping required" lines excepted.
std::size_t countProblemLines(std::string_view listing);

}  // namespace vqdbuild
