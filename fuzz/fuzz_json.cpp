// The JSON listing: every line an object a real parser accepts, the objects
// the text listing's items, problems and records, blocks and alarms counted
// as the text listing shows them, and the same JSON for the same bytes.
#include "checks/listing_checks.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

std::size_t occurrences(std::string_view text, std::string_view word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

std::size_t itemCount(const std::vector<std::string>& items, std::string_view item)
{
    return static_cast<std::size_t>(std::count(items.begin(), items.end(), item));
}

// Checks that the parser takes every line, and parses the last, the summary.
nlohmann::json parsedSummary(std::string_view json)
{
    std::size_t start = 0;
    for (std::size_t end = json.find('\n'); end + 1 < json.size(); end = json.find('\n', start)) {
        if (!nlohmann::json::accept(json.substr(start, end - start)))
            fuzzing::fail("fuzz_json", "a line the parser rejects: " + std::string(json.substr(start, end - start)));
        start = end + 1;
    }
    return nlohmann::json::parse(json.substr(start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    const std::string json = fuzzing::listJson(input);
    fuzzing::failOn("fuzz_json", "lines", vqdbuild::jsonLinesProblem(json));
    nlohmann::json summary;
    try {
        summary = parsedSummary(json);
    } catch (const nlohmann::json::exception& error) {
        fuzzing::fail("fuzz_json", std::string("a line the parser rejects: ") + error.what());
    }

    const fuzzing::Listed text = fuzzing::listText(input);
    const std::vector<std::string> items = vqdbuild::textListingItems(text.text);
    if (vqdbuild::jsonListingItems(json) != items)
        fuzzing::fail("fuzz_json", "the objects are not the text listing's items");
    const std::size_t alarms =
        occurrences(text.diagnostics, "FUZZY BITS") + occurrences(text.diagnostics, " Not supported in ");
    const std::pair<const char*, std::size_t> counts[] = {
        {"records", itemCount(items, "record")},
        {"blocks", itemCount(items, "block")},
        {"problems", vqdbuild::countProblemLines(text.text)},
        {"alarms", alarms},
    };
    for (const auto& [name, count] : counts)
        if (summary.at(name) != count)
            fuzzing::fail("fuzz_json", std::string("the summary's ") + name + " are not the text listing's");

    if (fuzzing::listJson(input) != json)
        fuzzing::fail("fuzz_json", "the same bytes were listed differently");
    return 0;
}
