#include "checks/listing_checks.h"

#include <cstdio>

namespace vqdbuild {
namespace {

std::string firstRawByte(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte != '\n' && (byte < 0x20 || byte > 0x7F)) {
            char problem[80];
            std::snprintf(problem, sizeof problem, "raw byte 0x%02X at offset %zu", byte, index);
            return problem;
        }
    }
    return {};
}

// True when `text` ends with "Unknown encoder type (" digits ")".
bool endsWithUnknownEncoder(std::string_view text)
{
    if (text.empty() || text.back() != ')')
        return false;
    std::size_t digits = text.size() - 1;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    constexpr std::string_view opening = "Unknown encoder type (";
    return digits < text.size() - 1 && digits >= opening.size() &&
           text.substr(digits - opening.size(), opening.size()) == opening;
}

}  // namespace

std::string listingProblem(std::string_view listing)
{
    std::string problem = firstRawByte(listing);
    if (problem.empty() && !listing.empty() && listing.back() != '\n' && !endsWithUnknownEncoder(listing))
        problem = "the listing does not end with a line end";
    return problem;
}

std::string diagnosticsProblem(std::string_view diagnostics)
{
    return firstRawByte(diagnostics);
}

}  // namespace vqdbuild
