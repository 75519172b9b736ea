// A saved check report from outside: the tool's own JSON reader against a
// real parser (what it takes, nlohmann-json takes too), and the page of any
// report it takes holds only its own scripts, whatever the text says: its
// data's head, one piece of the images' data for each so many images (as the
// head says), and its code.
#include "target_failure.h"
#include "tool_runs.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace {

std::size_t occurrences(std::string_view text, std::string_view word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

// How many images a piece of the page's data holds, as its head says.
std::size_t imagesAPiece(std::string_view page)
{
    constexpr std::string_view word = "\"piece\":";
    const std::size_t at = page.find(word);
    std::size_t piece = 0;
    for (std::size_t index = at == std::string_view::npos ? page.size() : at + word.size();
         index < page.size() && page[index] >= '0' && page[index] <= '9'; ++index)
        piece = piece * 10 + static_cast<std::size_t>(page[index] - '0');
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string refusal;
    bool accepted = false;
    std::size_t images = 0;
    const std::optional<std::string> page = fuzzing::reportPage(text, refusal, accepted, images);
    if (accepted && !nlohmann::json::accept(text))
        fuzzing::fail("fuzz_report", "a text the reader takes and nlohmann-json does not");
    if (!page)
        return 0;
    // The page's data can never end its element or open another.
    const std::size_t piece = imagesAPiece(*page);
    if (piece == 0)
        fuzzing::fail("fuzz_report", "a page whose data's head gives no size of its pieces");
    const std::size_t scripts = 2 + (images + piece - 1) / piece;
    if (occurrences(*page, "<script") != scripts || occurrences(*page, "</script") != scripts ||
        occurrences(*page, "<!--") != 0 || !page->ends_with("</html>\n"))
        fuzzing::fail("fuzz_report", "a page whose data escapes its script element");
    return 0;
}
