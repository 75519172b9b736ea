// The track table and the map, written from the track model: the table as
// clean as a listing, its verdict line DAMAGED (or UNREADABLE) exactly when
// the model is damaged, and one line or run for every track; the map
// printable ASCII, complete, with its damage banner exactly when the model is
// damaged and one ring for every track it has room for.
#include "checks/listing_checks.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <cstring>
#include <string_view>

namespace {

constexpr const char* target = "fuzz_pictures";

std::string_view lineAt(std::string_view text, std::size_t& start)
{
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

// The count a run's line gives, "18446744073709551616" at most.
fuzzing::TrackCount countAt(std::string_view digits)
{
    fuzzing::TrackCount count = 0;
    for (std::size_t index = 0; index < digits.size() && digits[index] >= '0' && digits[index] <= '9'; ++index)
        count = count * 10 + static_cast<unsigned>(digits[index] - '0');
    return count;
}

std::string decimal(fuzzing::TrackCount count)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<unsigned>(count % 10)));
        count /= 10;
    } while (count != 0);
    return digits;
}

void checkTable(const fuzzing::Pictures& pictures)
{
    const std::string_view table = pictures.table;
    fuzzing::failOn(target, "table", vqdbuild::listingProblem(table));
    std::size_t start = 0;
    lineAt(table, start);  // the banner
    lineAt(table, start);  // the headline
    const std::string_view verdict = lineAt(table, start);
    const bool saysDamaged = verdict.starts_with("DAMAGED:") || verdict.starts_with("UNREADABLE:");
    if (saysDamaged != pictures.damaged || (!saysDamaged && verdict != "No damage found"))
        fuzzing::fail(target, "the table's verdict line does not say what the model says: " + std::string(verdict));
    // Past the notes, the track lines: "00.0-10.0 (21)" for a run, "10.1" for one track.
    while (start < table.size() && !lineAt(table, start).starts_with("Track "))
        ;
    fuzzing::TrackCount tracks = 0;
    for (std::string_view line = lineAt(table, start); !line.empty(); line = lineAt(table, start)) {
        const std::size_t space = line.find(' ');
        const bool run = space != std::string_view::npos && line.substr(space).starts_with(" (");
        tracks += run ? countAt(line.substr(space + 2)) : 1;
    }
    if (tracks != pictures.listedTracks)
        fuzzing::fail(target, "the table shows " + decimal(tracks) + " tracks, the model holds " +
                                  decimal(pictures.listedTracks));
}

// Where `word` next stands in `text` from `from`, or npos: memmem, one call
// where string_view's find calls memcmp at every '<' of the map.
std::size_t findFrom(std::string_view text, std::string_view word, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    const void* at = memmem(text.data() + from, text.size() - from, word.data(), word.size());
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

void checkMap(const fuzzing::Pictures& pictures)
{
    const std::string_view svg = pictures.svg;
    for (std::size_t index = 0; index < svg.size(); ++index)
        if (svg[index] != '\n' && (svg[index] < 0x20 || svg[index] > 0x7E))
            fuzzing::fail(target, "map: a byte outside printable ASCII at " + std::to_string(index));
    if (!svg.ends_with("</svg>\n"))
        fuzzing::fail(target, "map: no end");
    if ((findFrom(svg, "class=\"verdict-damaged\"", 0) != std::string_view::npos) != pictures.damaged)
        fuzzing::fail(target, "map: the damage banner does not say what the model says");
    // A ring's title names its track and a colon; a block's, its track and a space.
    std::size_t rings = 0;
    constexpr std::string_view title = "<title>Track ";
    for (std::size_t at = findFrom(svg, title, 0); at != std::string_view::npos; at = findFrom(svg, title, at + 1)) {
        const std::size_t end = svg.find_first_of(": ", at + title.size());
        rings += end != std::string_view::npos && svg[end] == ':' ? 1 : 0;
    }
    if (rings != pictures.drawnTracks)
        fuzzing::fail(target, "map: " + std::to_string(rings) + " rings for " + std::to_string(pictures.drawnTracks) +
                                  " tracks in its window");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::Pictures pictures;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    fuzzing::drawPictures(input.path, input.image, pictures);
    checkTable(pictures);
    checkMap(pictures);
    return 0;
}
