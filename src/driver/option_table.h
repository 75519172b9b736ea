// Every option and every mode of the command line, in two tables from which
// parsing, validation, each mode's usage line and --help are all derived:
// a new option is one row.
#pragma once

#include "driver/command_line.h"
#include "driver/exit_status.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace disklens {

using ModeSet = std::uint32_t;

constexpr ModeSet modeBit(Mode mode)
{
    return ModeSet{1} << static_cast<unsigned>(mode);
}

template <typename... Modes>
constexpr ModeSet modesOf(Modes... modes)
{
    return (ModeSet{0} | ... | modeBit(modes));
}

enum class ValueKind {
    none,
    number,  // a whole number in [least, most], as "--name N" or "--name=N"
    path,    // the next argument, which may not begin with '-' but may be "-" where `standardStream` says
};

struct OptionRow {
    std::string_view name;  // "-d" for a letter, "--jobs" for a long option
    ValueKind value;
    std::string_view valueName;  // as usage and help show it: "N", "svg_file"
    ModeSet modes;               // the modes it may be given in
    ModeSet shownIn;             // the usage lines that show it
    Mode home;                   // the part of --help that explains it
    bool selectsMode;            // a mode option: it selects `home`
    std::string_view help;       // its line in --help; "\n" starts another line
    // Takes the option (and its value, when it has one) into the command.
    void (*take)(Command& command, const char* value);
    unsigned least = 0, most = 0;        // a number's range
    bool standardStream = false;         // a path may be "-", standard input
    std::string_view missingValue = {};  // the usage message for a path that is not given
    bool repeats = false;                // may be given more than once; else a second value is a usage error
};

struct ModeRow {
    Mode mode;
    std::string_view operands;  // as its usage line shows them
    std::size_t leastPaths;     // fewer are a usage error (`noPaths`)
    std::size_t mostPaths;      // more are a usage error, unless `extraPathsIgnored`
    bool extraPathsIgnored;     // the listing ignores what follows its output path
    bool optionsAnywhere;       // options may stand among the paths, and "--" ends them
    std::string_view noPaths;   // the usage message when no path is given
    std::string_view tooManyPaths;
    std::string_view foreignOption;  // the usage message for an option of another mode
    std::string_view summary;        // its paragraph in --help
    // The exit status of a usage error, once the arguments chose the mode:
    // --diff keeps 1 for "different".
    int usageStatus = statusUsageError;
    std::string_view standardInputTwice = {};  // the usage message when "-" is given more than once, if it is one
};

extern const std::array<OptionRow, 23> optionTable;
extern const std::array<ModeRow, 9> modeTable;

const ModeRow& modeRowOf(Mode mode);
// The row of `name` ("--jobs", "-d"), or nothing.
const OptionRow* optionNamed(std::string_view name);
// The option that selects `mode`, or nothing for the listing, which no option selects.
const OptionRow* modeOption(Mode mode);

}  // namespace disklens
