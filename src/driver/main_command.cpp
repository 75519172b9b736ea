#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/modes.h"
#include "driver/option_table.h"
#include "driver/output_file.h"
#include "platform/signals.h"

#include <memory>
#include <optional>

namespace disklens {
namespace {

// Where the words for standard error go when it must not be written.
class Discarded : public OutputSink {
public:
    bool write(std::string_view) override { return true; }
    bool flush() override { return true; }
};

// Standard error judged before any word goes there, whatever ends the run (a
// usage error too): an image appended to is never written into.
Output diagnosticsTo(std::FILE* standardOutput, std::FILE* standardError)
{
    // Judging standard error alone says nothing: no buffer is needed for it.
    Output silent{std::make_unique<Discarded>(), {}};
    RunFiles noneRead;
    if (!standardStreamsWritable(noneRead, StandardOutputUse::unused, standardOutput, standardError, silent))
        return sinkOutput(std::make_unique<Discarded>(), 256);
    return fileOutput(standardError, 4096);
}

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
    Output diagnostics = diagnosticsTo(standardOutput, standardError);
    const StandardStreams streams{standardOutput, standardError, diagnostics};
    Mode chosen = Mode::listing;
    const std::optional<Command> command = parseCommand(arguments, diagnostics, &chosen);
    int status = modeRowOf(chosen).usageStatus;
    // A check and a report end with their own words at any interruption, from before their first read.
    std::optional<InterruptionsHeld> held;
    if (command && (command->mode == Mode::check || command->mode == Mode::report))
        held.emplace();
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
