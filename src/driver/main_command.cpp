#include "driver/command_line.h"
#include "driver/driver.h"

namespace disklens {

int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError)
{
    Output diagnostics = fileOutput(standardError, 4096);
    int status = statusUsageError;
    if (const std::optional<Command> command = parseCommand(arguments, diagnostics)) {
        switch (command->mode) {
        case Mode::help:
        case Mode::version: {
            Output out = fileOutput(standardOutput, 4096);
            (command->mode == Mode::help ? printHelp : printVersion)(out);
            status = flushOutput(out) ? statusListed : statusFileError;
            break;
        }
        case Mode::listing:
            status = listImage(*command, standardOutput, standardError, diagnostics);
            break;
        case Mode::check:
            flushOutput(diagnostics);
            status = checkCollection(*command, standardOutput, standardError);
            break;
        case Mode::tracks:
            status = showTracks(*command, standardOutput, standardError, diagnostics);
            break;
        case Mode::map:
            status = drawMap(*command, standardError, diagnostics);
            break;
        }
    }
    flushOutput(diagnostics);
    return status;
}

}  // namespace disklens
