// The command line, read as runCommand reads it, in memory: arguments from
// the grammar of tools/checks/fuzz_input.h (known options, paths of the
// whole-run target's files, raw bytes), parsed, with nothing opened. A
// refusal gives the usage status the README gives for the mode the
// arguments chose, and what any mode writes (the usage words, the listing,
// its alarms, the table, the map, the help, the version, of the input's
// image under the command's own path) holds no control byte. The runs with
// real files, devices and threads are fuzz_runs'.
#include "checks/listing_checks.h"
#include "command_arguments.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <string>
#include <vector>

namespace {

constexpr const char* target = "fuzz_command";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::CommandRead read;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    const vqdbuild::CommandLine line = vqdbuild::parseCommandLine(input.path);
    // Nothing is made there: no path is opened.
    std::vector<std::string> arguments = fuzzing::commandArguments(input, line, "/tmp/disklens-fuzz");
    fuzzing::readCommand(arguments, input.image, read);
    if (!read.taken && !fuzzing::isStatusOfMode(arguments, read.usageStatus))
        fuzzing::fail(target, "a usage error's exit status " + std::to_string(read.usageStatus));
    fuzzing::failOn(target, "the usage words", vqdbuild::controlByteProblem("standard error", read.diagnostics));
    fuzzing::failOn(target, "the output", vqdbuild::controlByteProblem("output", read.output));
    fuzzing::failOn(target, "the alarms", vqdbuild::controlByteProblem("alarms", read.alarms));
    return 0;
}
