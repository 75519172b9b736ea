/*
 * Checks the tool's output as text: which bytes it may hold, how its lines end, and whether JSON
 * lines are objects that start with a type. It also reduces a listing to a sequence of item names,
 * taken from the line prefixes in text and from the stated types in JSON. Text lines pass through
 * withoutUnknownEncoder before they are classified, because that message shares a line with what
 * follows it. The functions that look for a problem return an empty string when they find none.
 */
#include "checks/listing_checks.h"

#include <cstdio>

namespace vqdbuild {
namespace {

std::string rawByteAt(std::string_view what, unsigned byte, std::size_t index)
{
    char problem[80];
    // The precision bounds the read, since a string_view need not end with a zero byte; a message
    // too long for the buffer is cut.
    std::snprintf(problem, sizeof problem, "%.*s: raw byte 0x%02X at offset %zu", static_cast<int>(what.size()),
                  what.data(), byte, index);
    return problem;
}

// `offset` is where `text` starts in the whole output, so that the reported position counts from
// there.
std::string firstRawByte(std::string_view what, std::string_view text, std::size_t offset = 0)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte != '\n' && (byte < 0x20 || byte > 0x7F))
            return rawByteAt(what, byte, offset + index);
    }
    return {};
}

// Unlike firstRawByte, this lets bytes from 0x80 up pass, except the control characters U+0080 to
// U+009F in UTF-8: C2 85 is refused, C2 A9 is not.
std::string firstControlByte(std::string_view what, std::string_view text, bool lineEnds)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const bool c1 = byte == 0xC2 && index + 1 < text.size() &&
                        static_cast<unsigned char>(text[index + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[index + 1]) <= 0x9F;
        // With `lineEnds` set, a line end and 0x7F pass; without it both are refused.
        if ((byte < 0x20 && !(lineEnds && byte == '\n')) || (byte == 0x7F && !lineEnds) || c1)
            return rawByteAt(what, byte, index);
    }
    return {};
}

// True when `text` ends with "Unknown encoder type (" digits ")".
bool endsWithUnknownEncoder(std::string_view text)
{
    if (text.empty() || text.back() != ')')
        return false;
    // Walks back from the closing bracket to the first digit. For "Unknown encoder type (12)" it
    // goes from 24 to 22, which is the length of the opening text.
    std::size_t digits = text.size() - 1;
    while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    constexpr std::string_view opening = "Unknown encoder type (";
    // The first test demands at least one digit, the second keeps the subtraction from wrapping.
    return digits < text.size() - 1 && digits >= opening.size() &&
           text.substr(digits - opening.size(), opening.size()) == opening;
}

// Byte by byte, where string_view's comparisons would call memcmp: a fuzz
// target compares thousands of lines, and every call to memcmp there passes
// through the sanitizer's and the fuzzer's hooks.
bool startsWith(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t index = 0; index < prefix.size(); ++index)
        if (text[index] != prefix[index])
            return false;
    return true;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size is compared first, or the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && startsWith(text.substr(text.size() - suffix.size()), suffix);
}

// The lines of a text, split at each line end; what follows the last line
// end is a line when it is not empty.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    bool next(std::string_view& line)
    {
        if (rest_.empty())
            return false;
        // Without a line end, `end` is npos and the line is the whole rest. "a\n\nb" gives "a", an
        // empty line and "b".
        const std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        return true;
    }

private:
    std::string_view rest_;
};

// A line that follows "Unknown encoder type (N)", which has no line end of its own.
std::string_view withoutUnknownEncoder(std::string_view line)
{
    constexpr std::string_view opening = "Unknown encoder type (";
    if (!startsWith(line, opening))
        return line;
    // "Unknown encoder type (7)Record 3" becomes "Record 3". Without a closing bracket the result
    // is empty, which itemOf gives no name.
    const std::size_t close = line.find(')');
    return close == std::string_view::npos ? std::string_view() : line.substr(close + 1);
}

bool isProblemLine(std::string_view line)
{
    // Indentation does not matter. The looping line is left out because itemOf names it as an item
    // of its own.
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && startsWith(line.substr(first), "***") &&
           !endsWith(line, " = Looping required");
}

// "    Name (Type=N) size=" after the indentation of a data element line.
bool isElementLine(std::string_view line)
{
    // The fifth character must not be a space, which rules out lines indented more deeply.
    return startsWith(line, "    ") && line.size() > 4 && line[4] != ' ' &&
           line.find(" (Type=") != std::string_view::npos && line.find(") size=") != std::string_view::npos;
}

std::string_view itemOf(std::string_view line)
{
    // Tested first, since a problem line indented by four spaces could otherwise pass for an
    // element line.
    if (isProblemLine(line))
        return "problem";
    // The names are string literals, so the returned views stay valid after this local table is
    // gone.
    const std::pair<std::string_view, std::string_view> prefixes[] = {
        {"Record ", "record"},
        {"   Type=", "info"},
        {"   VQD_File_CRC=", "extension_info"},
        {"DATA Block ", "block"},
        {"  + BDesc=", "descriptor"},
        {"    -- GAP ", "gap"},
        {"    Forward  Type=", "gap_element"},
        {"    Backward Type=", "gap_element"},
        {"    -- DATA ", "data"},
    };
    for (const auto& [prefix, item] : prefixes)
        if (startsWith(line, prefix))
            return item;
    // Both kinds of track line start this way; the field that comes first tells them apart. A
    // missing field is found at npos, after any real position, so a line with neither is a plain
    // track.
    if (startsWith(line, "   Track="))
        return line.find(" DensType=") < line.find(" Size=") ? "extension_track" : "track";
    if (endsWith(line, " = Looping required"))
        return "looping";
    if (isElementLine(line))
        return "element";
    return {};  // a continuation or hex dump line
}

std::string_view jsonTypeOf(std::string_view line)
{
    constexpr std::string_view opening = "{\"type\":\"";
    if (!startsWith(line, opening))
        return {};
    // Takes everything up to the next quote, without decoding escapes. An empty result means that
    // the line has no type.
    const std::size_t end = line.find('"', opening.size());
    return end == std::string_view::npos ? std::string_view() : line.substr(opening.size(), end - opening.size());
}

}  // namespace

std::string jsonLinesProblem(std::string_view json)
{
    for (std::size_t index = 0; index < json.size(); ++index) {
        const auto byte = static_cast<unsigned char>(json[index]);
        if (byte != '\n' && (byte < 0x20 || byte > 0x7E))
            return rawByteAt("json", byte, index);
    }
    if (json.empty() || json.back() != '\n')
        return "the JSON listing does not end with a line end";
    std::string_view first;
    std::string_view last;
    Lines lines(json);
    // `last` is set after each pass, so it ends up as the final line.
    for (std::string_view line; lines.next(line); last = line) {
        // An empty line fails here too, so every line that passes is non-empty, and an empty
        // `first` can only mean that none was kept yet.
        if (jsonTypeOf(line).empty() || !endsWith(line, "}"))
            return "not an object that starts with its type: " + std::string(line.substr(0, 80));
        if (first.empty())
            first = line;
    }
    // A single line cannot be both, so a listing needs at least two objects.
    if (jsonTypeOf(first) != "run" || jsonTypeOf(last) != "summary")
        return "the first object is not \"run\" or the last not \"summary\"";
    return {};
}

std::vector<std::string_view> textListingItems(std::string_view listing)
{
    std::vector<std::string_view> items;
    Lines lines(listing);
    std::string_view line;
    // The loop's first call drops the banner line, which is not an item.
    for (lines.next(line); lines.next(line);)
        if (const std::string_view item = itemOf(withoutUnknownEncoder(line)); !item.empty())
            items.push_back(item);
    return items;
}

std::vector<std::string_view> jsonListingItems(std::string_view json)
{
    std::vector<std::string_view> items;
    Lines lines(json);
    for (std::string_view line; lines.next(line);) {
        const std::string_view type = jsonTypeOf(line);
        // Such an object is left out because the text listing's "Unknown encoder type (N)" yields
        // no item either.
        const bool unknownEncoder = type == "info" && line.find("\"encoder_known\":false") != std::string_view::npos;
        if (type != "run" && type != "summary" && type != "alarm" && !unknownEncoder)
            items.push_back(type);
    }
    return items;
}

std::size_t countProblemLines(std::string_view listing)
{
    std::size_t count = 0;
    Lines lines(listing);
    // The encoder message is removed first, or a problem line that shares its line would not begin
    // with its stars.
    for (std::string_view line; lines.next(line);)
        count += isProblemLine(withoutUnknownEncoder(line)) ? 1 : 0;
    return count;
}

std::string listingProblem(std::string_view listing)
{
    const std::size_t bannerEnd = listing.find('\n');
    if (bannerEnd == std::string_view::npos)
        return "no banner line";
    // The banner is held to the looser rule that lets UTF-8 pass; the records after it must be
    // plain ASCII.
    if (std::string problem = firstControlByte("banner", listing.substr(0, bannerEnd), false); !problem.empty())
        return problem;
    const std::string_view records = listing.substr(bannerEnd + 1);
    std::string problem = firstRawByte("listing", records, bannerEnd + 1);
    // A listing may lack the final line end in two cases: nothing follows the banner, or it stops
    // right after the unknown encoder message.
    if (problem.empty() && !records.empty() && records.back() != '\n' && !endsWithUnknownEncoder(records))
        problem = "the listing does not end with a line end";
    return problem;
}

std::string controlByteProblem(std::string_view what, std::string_view text)
{
    return firstControlByte(what, text, true);
}

std::string diagnosticsProblem(std::string_view diagnostics)
{
    return firstRawByte("diagnostics", diagnostics);
}

}  // namespace vqdbuild
