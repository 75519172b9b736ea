// Check reports made to compare: the members of a summary that describe the
// run rather than the images (the tool's version, when it started, how long
// it took, its options) differ from one run to the next.
#pragma once

#include <string>
#include <string_view>

namespace disklens::testing {

// `report` with version, started, duration_ms and options left out of every
// check_summary object. They are its last members, in that order.
inline std::string withoutRunFields(std::string report)
{
    constexpr std::string_view summary = R"({"type":"check_summary",)";
    for (std::size_t start = report.find(summary); start != std::string::npos;
         start = report.find(summary, start + 1)) {
        const std::size_t end = report.find('\n', start);
        const std::size_t runFields = report.find(R"(,"version":")", start);
        if (runFields == std::string::npos || runFields > end)
            continue;
        const std::size_t close = report.rfind("}}", end);
        report.erase(runFields, close + 1 - runFields);
    }
    return report;
}

// A JSON object with its member `name` left out, when that member's value is an object of plain values.
inline std::string withoutMember(std::string object, std::string_view name)
{
    const std::size_t start = object.find(",\"" + std::string(name) + "\":{");
    if (start != std::string::npos)
        object.erase(start, object.find('}', start) + 1 - start);
    return object;
}

#ifdef DISKLENS_PYTHON
// The command that validates a file of JSON Lines against the published
// schema; python3 and its jsonschema module run on the build machine.
inline std::string schemaValidationOf(const std::string& jsonLines)
{
    return std::string(DISKLENS_PYTHON) + " tests/json/validate_json_lines.py schema/listing.schema.json " + jsonLines;
}
#endif

}  // namespace disklens::testing
