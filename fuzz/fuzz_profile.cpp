// A profile from outside, through the tool's strict JSON reader: what it
// takes as a profile is JSON to a real parser too, every rule it takes can
// judge an image (one with tracks of several density types and states, the
// HVL example) and be worded, its JSON part is JSON, and the verdict stays
// the image's own.
#include "target_failure.h"
#include "tool_runs.h"

#include "builder/image_builder.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace {

// Two tracks of a declared range of four: one intact, one of noise, two missing.
const vqdbuild::Bytes& judgedImage()
{
    using namespace vqdbuild;
    static const Bytes image = join(
        {record("ZOLT", {}), record("INFO", infoBody({.Encoder = 2, .MaxCyl = 1, .MaxHead = 1, .Platform = {1, 3}})),
         record("IMGE", imageBody({.Cyl = 0, .DensType = 2})), record("IMGE", imageBody({.Cyl = 1, .DensType = 1})),
         record("CTEI", extensionInfoBody({}))});
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fuzzing::ProfileRun run = fuzzing::judgeByProfileText(text, judgedImage());
    if (!run.accepted)
        return 0;
    if (!nlohmann::json::accept(text))
        fuzzing::fail("fuzz_profile", "a profile the reader takes and nlohmann-json does not");
    if (!nlohmann::json::accept("{" + run.json.substr(1) + "}"))
        fuzzing::fail("fuzz_profile", "a verdict's profile part that is not JSON: " + run.json);
    if (!run.verdictKept)
        fuzzing::fail("fuzz_profile", "a profile changed the verdict");
    if (!run.words.empty() && !run.words.starts_with(" [profile: "))
        fuzzing::fail("fuzz_profile", "a line's profile part that does not say so: " + run.words);
    return 0;
}
