#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/modes.h"
#include "driver/option_table.h"

namespace disklens {
namespace {

// --help and --version.
int writeAbout(const Command& command, const StandardStreams& streams)
{
    RunFiles files;
    if (!standardStreamsWritable(files, StandardOutputUse::written, streams.output, streams.error, streams.diagnostics))
        return statusFileError;
    Output out = fileOutput(streams.output, 4096);
    (command.mode == Mode::help ? printHelp : printVersion)(out);
    return flushOutput(out) ? statusSuccess : statusFileError;
}

}  // namespace

int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError)
{
    Output diagnostics = fileOutput(standardError, 4096);
    const StandardStreams streams{standardOutput, standardError, diagnostics};
    Mode chosen = Mode::listing;
    const std::optional<Command> command = parseCommand(arguments, diagnostics, &chosen);
    int status = modeRowOf(chosen).usageStatus;
    if (command) {
        switch (command->mode) {
        case Mode::help:
        case Mode::version:
            status = writeAbout(*command, streams);
            break;
        case Mode::listing:
            status = listImage(*command, streams);
            break;
        case Mode::check:
            status = checkCollection(*command, streams);
            break;
        case Mode::tracks:
            status = showTracks(*command, streams);
            break;
        case Mode::map:
            status = drawMap(*command, streams);
            break;
        case Mode::diff:
            status = diffImages(*command, streams);
            break;
        case Mode::report:
            status = writeReport(*command, streams);
            break;
        case Mode::profileOf:
            status = writeProfileOf(*command, streams);
            break;
        }
    }
    flushOutput(diagnostics);
    return status;
}

}  // namespace disklens
