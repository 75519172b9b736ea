#include "driver/command_line.h"

#include "common/format.h"
#include "driver/driver.h"

#include <string_view>

namespace disklens {
namespace {

// A long option: true when it is one this version knows.
bool takeLongOption(std::string_view option, Command& command)
{
    if (option == "--help")
        command.mode = Mode::help;
    else if (option == "--version")
        command.mode = Mode::version;
    else if (option == "--json")
        command.json = true;
    else
        return false;
    return true;
}

bool takeLetters(const char* letters, RunOptions& options)
{
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        switch (*letter) {
        case 'd':
            options.dumpData = true;
            break;
        case 'i':
            options.dumpImages = true;
            break;
        case 'n':
            options.skipNoise = true;
            break;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace

void printUsage(Output& diagnostics, const char* message)
{
    print<"%s - %s\n">(diagnostics, bannerText, message);
    print<"Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n">(diagnostics);
}

std::optional<Command> parseCommand(std::span<char* const> arguments, Output& diagnostics)
{
    Command command;
    std::size_t next = 1;
    // Options come before the input path; "--help" and "--version" stop at once.
    for (; next < arguments.size() && arguments[next][0] == '-' && command.mode == Mode::listing; ++next) {
        const std::string_view argument = arguments[next];
        const bool known = argument.starts_with("--") ? takeLongOption(argument, command)
                                                      : takeLetters(arguments[next] + 1, command.options);
        if (!known) {
            printUsage(diagnostics, "Invalid line option");
            return std::nullopt;
        }
    }
    if (command.mode != Mode::listing)
        return command;
    command.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
    if (command.paths.empty()) {
        printUsage(diagnostics, "You must specify an input file");
        return std::nullopt;
    }
    return command;
}

void printHelp(Output& out)
{
    print<"Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n">(out);
    print<"Lists the records, tracks and streams of a VQD disk image, to standard output or output_file.\n">(out);
    print<"  -d         read every DATA record's data block, verify its checksum and list it\n">(out);
    print<"  -i         list the track image (IMGE) records; with -d, every block descriptor and its streams\n">(out);
    print<"  -n         leave out the detail of noise tracks and of empty data blocks\n">(out);
    print<"  --json     write the listing as JSON Lines, one object per line, for programs\n">(out);
    print<"  --help     show this help and stop\n">(out);
    print<"  --version  show the banner and the version and stop\n">(out);
}

void printVersion(Output& out)
{
    print<"%s, version %s\n">(out, bannerText, toolVersion());
}

}  // namespace disklens
