// A saved check report from outside, as --against reads it: whatever it
// takes, every earlier image ends a comparison as exactly one of seen (by
// path or moved), gone and unseen, and a move is only from a path shown to
// be absent.
#include "target_failure.h"
#include "tool_runs.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::string> broken =
        fuzzing::earlierAccounting(std::string_view(reinterpret_cast<const char*>(data), size));
    if (broken)
        fuzzing::failOn("fuzz_earlier", "the earlier check's images", *broken);
    return 0;
}
