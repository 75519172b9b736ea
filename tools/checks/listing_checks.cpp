#include "checks/listing_checks.h"

#include <cstdio>

namespace vqdbuild {
namespace {

std::string rawByteAt(std::string_view what, unsigned byte, std::size_t index)
{
    char problem[80];
    std::snprintf(problem, sizeof problem, "%.*s: raw byte 0x%02X at offset %zu", static_cast<int>(what.size()),
                  what.data(), byte, index);
    return problem;
}

std::string firstRawByte(std::string_view what, std::string_view text, std::size_t offset = 0)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte != '\n' && (byte < 0x20 || byte > 0x7F))
            return rawByteAt(what, byte, offset + index);
    }
    return {};
}

// The banner line without its line end.
std::string firstControlByte(std::string_view banner)
{
    for (std::size_t index = 0; index < banner.size(); ++index) {
        const auto byte = static_cast<unsigned char>(banner[index]);
        const bool c1 = byte == 0xC2 && index + 1 < banner.size() &&
                        static_cast<unsigned char>(banner[index + 1]) >= 0x80 &&
                        static_cast<unsigned char>(banner[index + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1)
            return rawByteAt("banner", byte, index);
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
    const std::size_t bannerEnd = listing.find('\n');
    if (bannerEnd == std::string_view::npos)
        return "no banner line";
    if (std::string problem = firstControlByte(listing.substr(0, bannerEnd)); !problem.empty())
        return problem;
    const std::string_view records = listing.substr(bannerEnd + 1);
    std::string problem = firstRawByte("listing", records, bannerEnd + 1);
    if (problem.empty() && !records.empty() && records.back() != '\n' && !endsWithUnknownEncoder(records))
        problem = "the listing does not end with a line end";
    return problem;
}

std::string diagnosticsProblem(std::string_view diagnostics)
{
    return firstRawByte("diagnostics", diagnostics);
}

}  // namespace vqdbuild
