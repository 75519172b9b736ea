// What a real JSON parser (nlohmann-json) reads in the JSON listing. Built on
// its own, without the sanitizers: they are there for faults in the tool,
// and they made each character the parser reads several times dearer than
// the listing that wrote it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace fuzzing {

// Empty when the parser takes every line of `json` as one JSON value;
// otherwise the first line it rejects.
std::string lineTheParserRejects(std::string_view json);

struct SummaryCount {
    const char* name;
    std::size_t count;
};

// The first name whose value in the summary, the last line, is not its
// count (or is not there); null when each is.
const char* summaryCountDiffering(std::string_view json, std::span<const SummaryCount> counts);

}  // namespace fuzzing
