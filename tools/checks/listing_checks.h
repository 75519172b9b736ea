// The promises every listing keeps, whatever the image and whatever its path:
// checked by the fuzz target and by the sweeps over damaged images.
#pragma once

#include <string>
#include <string_view>

namespace vqdbuild {

// Empty when `listing` is a banner line and then lines that hold only bytes
// 0x20..0x7F, ending with a line end or with the one unterminated text
// "Unknown encoder type (N)"; otherwise what is wrong. The banner shows a
// path: no control byte (below 0x20, 0x7F, or a UTF-8 C1 control) but its
// line end, while other bytes of UTF-8 names stay.
std::string listingProblem(std::string_view listing);

// Empty when the diagnostic text holds only line ends and bytes 0x20..0x7F.
std::string diagnosticsProblem(std::string_view diagnostics);

}  // namespace vqdbuild
