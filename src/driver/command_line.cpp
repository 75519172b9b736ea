#include "driver/command_line.h"

#include "common/format.h"
#include "driver/driver.h"

#include <string_view>

namespace disklens {
namespace {

constexpr const char* checkUsage = "Usage: Disklens --check [--quiet] [--strict] [--json] [--jobs N] PATH...\n";

// "--jobs N" or "--jobs=N", N from 1 to 1024.
bool takeJobs(std::string_view value, Command& command)
{
    unsigned jobs = 0;
    for (const char digit : value) {
        if (digit < '0' || digit > '9' || jobs > 1024)
            return false;
        jobs = jobs * 10 + static_cast<unsigned>(digit - '0');
    }
    command.jobs = jobs;
    return !value.empty() && jobs >= 1 && jobs <= 1024;
}

// A long option: true when it is one this version knows. `next` is the
// argument after it, which an option with a value takes.
bool takeLongOption(std::string_view option, const char* next, std::size_t& taken, Command& command)
{
    if (option == "--help")
        command.mode = Mode::help;
    else if (option == "--version")
        command.mode = Mode::version;
    else if (option == "--json")
        command.json = true;
    else if (option == "--check")
        command.mode = Mode::check;
    else if (option == "--tracks")
        command.mode = Mode::tracks;
    else if (option == "--quiet")
        command.quiet = true;
    else if (option == "--strict")
        command.strict = true;
    else if (option.starts_with("--jobs="))
        return takeJobs(option.substr(7), command);
    else if (option != "--jobs" || next == nullptr)
        return false;
    else {
        taken = 1;
        return takeJobs(next, command);
    }
    return true;
}

bool draws(Mode mode)
{
    return mode == Mode::tracks || mode == Mode::map;
}

const char* usageOf(Mode mode)
{
    switch (mode) {
    case Mode::tracks:
        return "--tracks vqd_file [output_file]";
    case Mode::map:
        return "--map svg_file vqd_file";
    case Mode::listing:
    case Mode::check:
    case Mode::help:
    case Mode::version:
        break;
    }
    return "[-d] [-i] [-n] vqd_file [output_file]";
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

void printUsage(Output& diagnostics, const char* message, Mode mode)
{
    print<"%s - %s\n">(diagnostics, bannerText, message);
    print<"Usage: Disklens %s\n">(diagnostics, usageOf(mode));
}

std::optional<Command> parseCommand(std::span<char* const> arguments, Output& diagnostics)
{
    Command command;
    std::size_t next = 1;
    // Options come before the paths; "--help" and "--version" stop at once.
    for (; next < arguments.size() && arguments[next][0] == '-'; ++next) {
        const std::string_view argument = arguments[next];
        const bool selectsMode = argument == "--check" || argument == "--tracks" || argument == "--map";
        if (selectsMode && command.mode != Mode::listing) {
            printUsage(diagnostics, "Give only one of --check, --tracks and --map", command.mode);
            return std::nullopt;
        }
        if (argument == "--map") {
            // The SVG file's path comes right after the option, never an option itself.
            if (next + 1 == arguments.size() || arguments[next + 1][0] == '-') {
                printUsage(diagnostics, "--map needs the path of the SVG file to write", Mode::map);
                return std::nullopt;
            }
            command.mode = Mode::map;
            command.mapPath = arguments[++next];
            continue;
        }
        std::size_t taken = 0;
        bool known = false;
        if (argument.starts_with("--")) {
            known =
                takeLongOption(argument, next + 1 < arguments.size() ? arguments[next + 1] : nullptr, taken, command);
        } else {
            known = takeLetters(arguments[next] + 1, command.options);
            command.letters = command.letters || argument.size() > 1;
        }
        if (!known) {
            printUsage(diagnostics, "Invalid line option", command.mode);
            return std::nullopt;
        }
        next += taken;
        if (command.mode == Mode::help || command.mode == Mode::version)
            return command;
    }
    command.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());

    const bool checkOptions = command.quiet || command.strict || command.jobs != 0;
    if (command.mode == Mode::check) {
        const char* problem = command.letters         ? "--check reads every image as -d -i do, and takes no letters"
                              : command.paths.empty() ? "You must specify an image or a folder to check"
                                                      : nullptr;
        if (problem != nullptr) {
            print<"%s - %s\n">(diagnostics, bannerText, problem);
            print<"%s">(diagnostics, checkUsage);
            return std::nullopt;
        }
        return command;
    }
    if (checkOptions) {
        printUsage(diagnostics, "--quiet, --strict and --jobs go with --check", command.mode);
        return std::nullopt;
    }
    if (draws(command.mode)) {
        // A picture reads everything: the listing's options would change nothing.
        if (command.letters || command.json) {
            printUsage(diagnostics, "--tracks and --map take none of the listing's options", command.mode);
            return std::nullopt;
        }
        const std::size_t allowed = command.mode == Mode::tracks ? 2 : 1;
        if (command.paths.size() > allowed) {
            printUsage(diagnostics,
                       command.mode == Mode::tracks ? "Too many files: one image and one output file"
                                                    : "Too many files: one image",
                       command.mode);
            return std::nullopt;
        }
        if (command.paths.size() == 2 && command.paths[1][0] == '-') {
            printUsage(diagnostics, "Misplaced option flag", command.mode);
            return std::nullopt;
        }
    }
    if (command.paths.empty()) {
        printUsage(diagnostics, "You must specify an input file", command.mode);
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
    print<"  --json     write JSON Lines for programs: the listing, or with --check one object per image\n">(out);
    print<"%s">(out, checkUsage);
    print<"Gives every image, and every .vqd file in the folders named, a verdict: OK, NOTES, DAMAGED or\n"
          "UNREADABLE; status 0 when all are OK or NOTES, 3 when one is DAMAGED, 4 when one is UNREADABLE.\n">(out);
    print<"  --check    check the images and folders named, reading each as -d -i do\n">(out);
    print<"  --quiet    report only the images that are neither OK nor NOTES, and the closing line\n">(out);
    print<"  --strict   count NOTES as damage\n">(out);
    print<"  --jobs N   check N images at a time (default: one for each processor)\n">(out);
    print<"Usage: Disklens --tracks vqd_file [output_file]\n"
          "       Disklens --map svg_file vqd_file\n"
          "Shows the disk: a table of its tracks and a grid of its sides, or a picture of both sides.\n">(out);
    print<"  --tracks   one line per track (runs of like tracks share one) with its density, signal, bits,\n"
          "             blocks and state, then a grid of the sides, cylinders across and heads down\n">(out);
    print<"  --map svg_file\n"
          "             draw both sides into svg_file, one ring per cylinder and one arc per block\n">(out);
    print<"  --help     show this help and stop\n">(out);
    print<"  --version  show the banner and the version and stop\n">(out);
}

void printVersion(Output& out)
{
    print<"%s, version %s\n">(out, bannerText, toolVersion());
}

}  // namespace disklens
