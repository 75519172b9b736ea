// A saved check report from outside: the tool's own JSON reader against a
// real parser (what it takes, nlohmann-json takes too), and the page of any
// report it takes holds only its own two scripts, whatever the text says.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string refusal;
    bool accepted = false;
    const std::optional<std::string> page = fuzzing::reportPage(text, refusal, accepted);
    if (accepted && !nlohmann::json::accept(text))
        fuzzing::fail("fuzz_report", "a text the reader takes and nlohmann-json does not");
    if (!page)
        return 0;
    // The page's data can never end its element or open another.
    if (occurrences(*page, "<script") != 2 || occurrences(*page, "</script") != 2 || occurrences(*page, "<!--") != 0 ||
        !page->ends_with("</html>\n"))
        fuzzing::fail("fuzz_report", "a page whose data escapes its script element");
    return 0;
}
