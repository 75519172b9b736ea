// The text listing: no raw byte of the file, a banner without a control
// byte, a final line end, alarms as clean as the listing, and the same text
// from memory as through a pipe (read with no known size, in windows).
#include "checks/listing_checks.h"
#include "target_failure.h"
#include "tool_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::Listed fromMemory;
    static fuzzing::Listed fromPipe;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    fuzzing::listText(input, fromMemory);
    fuzzing::failOn("fuzz_text", "listing", vqdbuild::listingProblem(fromMemory.text));
    fuzzing::failOn("fuzz_text", "alarms", vqdbuild::diagnosticsProblem(fromMemory.diagnostics));
    fuzzing::listText(input, fromPipe, fuzzing::Source::pipe);
    if (fromPipe.text != fromMemory.text || fromPipe.diagnostics != fromMemory.diagnostics)
        fuzzing::fail("fuzz_text", "the same bytes were listed differently through a pipe");
    return 0;
}
