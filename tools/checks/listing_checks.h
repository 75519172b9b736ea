// The promises every listing keeps, whatever the image: checked by the fuzz
// target and by the sweeps over damaged images.
#pragma once

#include <string>
#include <string_view>

namespace vqdbuild {

// Empty when `listing` holds only line ends and bytes 0x20..0x7F, and ends
// with a line end or with the one unterminated text "Unknown encoder type (N)";
// otherwise what is wrong.
std::string listingProblem(std::string_view listing);

// Empty when the diagnostic text holds only line ends and bytes 0x20..0x7F.
std::string diagnosticsProblem(std::string_view diagnostics);

}  // namespace vqdbuild
