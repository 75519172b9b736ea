// The JSON listing: every line an object a real parser accepts, the objects
// the text listing's items, problems and records, blocks and alarms counted
// as the text listing shows them, and the same JSON for the same bytes.
#include "checks/listing_checks.h"
#include "json_parser.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <algorithm>

namespace {

std::size_t occurrences(std::string_view text, std::string_view word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

std::size_t itemCount(const std::vector<std::string_view>& items, std::string_view item)
{
    return static_cast<std::size_t>(std::count(items.begin(), items.end(), item));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept from input to input, with their capacity.
    static std::string json;
    static fuzzing::Listed text;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    fuzzing::listJson(input, json);
    fuzzing::failOn("fuzz_json", "lines", vqdbuild::jsonLinesProblem(json));
    fuzzing::failOn("fuzz_json", "a line the parser rejects", fuzzing::lineTheParserRejects(json));

    fuzzing::listText(input, text);
    const std::vector<std::string_view> items = vqdbuild::textListingItems(text.text);
    if (vqdbuild::jsonListingItems(json) != items)
        fuzzing::fail("fuzz_json", "the objects are not the text listing's items");
    const std::size_t alarms =
        occurrences(text.diagnostics, "FUZZY BITS") + occurrences(text.diagnostics, " Not supported in ");
    const fuzzing::SummaryCount counts[] = {
        {"records", itemCount(items, "record")},
        {"blocks", itemCount(items, "block")},
        {"problems", vqdbuild::countProblemLines(text.text)},
        {"alarms", alarms},
    };
    if (const char* name = fuzzing::summaryCountDiffering(json, counts))
        fuzzing::fail("fuzz_json", std::string("the summary's ") + name + " are not the text listing's");

    if (!fuzzing::listsJsonAs(input, json))
        fuzzing::fail("fuzz_json", "the same bytes were listed differently");
    return 0;
}
