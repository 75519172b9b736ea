/*
 * Turns the program's arguments into a Command, or prints one usage message and returns nothing;
 * it also prints the help and version texts. Options and modes come from optionTable and
 * modeTable, so parsing, usage lines, help and suggestions all read the same rows. parseCommand
 * makes a Parser, which goes through the arguments from left to right while the options it meets
 * set the mode and fill the Command. Whether the options and paths fit the mode is checked only
 * after the last argument, because the option that selects the mode may follow those that depend
 * on it.
 */
#include "driver/command_line.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/verdict_words.h"
#include "common/version.h"
#include "driver/option_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklens {
namespace {

// "a, b and c"
std::string listed(const std::vector<std::string_view>& names)
{
    std::string words;
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The last name is tested by position, so two names give "a and b" without a comma, one
        // name stands alone, and no names give an empty string.
        if (index != 0)
            words += index + 1 == names.size() ? " and " : ", ";
        words += names[index];
    }
    return words;
}

std::string usageOf(Mode mode)
{
    std::string usage = "Disklens";
    // A mode that no option selects has no row here, and its usage goes straight from the
    // program's name to the bracketed options.
    if (const OptionRow* selecting = modeOption(mode)) {
        usage += ' ';
        usage += selecting->name;
        if (!selecting->valueName.empty()) {
            usage += ' ';
            usage += selecting->valueName;
        }
    }
    for (const OptionRow& option : optionTable) {
        if ((option.shownIn & modeBit(mode)) == 0)
            continue;
        usage += " [";
        usage += option.name;
        if (!option.valueName.empty()) {
            usage += ' ';
            usage += option.valueName;
        }
        usage += ']';
    }
    usage += ' ';
    usage += modeRowOf(mode).operands;
    return usage;
}

// The modes a user picks one of, as their options: "--check, --tracks and --map".
std::string choosableModes()
{
    std::vector<std::string_view> names;
    for (const OptionRow& option : optionTable)
        if (option.selectsMode && !modeRowOf(option.home).operands.empty())
            names.push_back(option.name);
    return listed(names);
}

// Why `option` cannot be given in `mode`.
std::string misplacedOption(const OptionRow& option, Mode mode)
{
    // Clearing the lowest set bit leaves zero when there was only one: 0b0100 & 0b0011 is 0, while
    // 0b0110 & 0b0101 is 0b0100.
    const bool oneMode = (option.modes & (option.modes - 1)) == 0;
    if (oneMode && modeOption(option.home) != nullptr) {
        std::vector<std::string_view> names;
        // Names every option with the same single mode, not just the one given, so the message
        // covers the whole set at once.
        for (const OptionRow& other : optionTable)
            if (!other.selectsMode && other.modes == option.modes)
                names.push_back(other.name);
        return listed(names) + " " + forCount(names.size(), "goes", "go") + " with " +
               std::string(modeOption(option.home)->name);
    }
    return std::string(modeRowOf(mode).foreignOption);
}

// How many insertions, deletions, substitutions and swaps of neighbours turn
// one word into the other (the optimal string alignment distance), letters
// compared without their case.
std::size_t editDistance(std::string_view from, std::string_view to)
{
    const auto lower = [](char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter; };
    // Three rows of the table: the one before the last, the last, and the one being filled.
    std::vector<std::size_t> beforeLast(to.size() + 1);
    std::vector<std::size_t> last(to.size() + 1);
    std::vector<std::size_t> row(to.size() + 1);
    // Turning an empty word into the first `column` letters of `to` takes that many insertions.
    for (std::size_t column = 0; column <= to.size(); ++column)
        last[column] = column;
    for (std::size_t line = 1; line <= from.size(); ++line) {
        row[0] = line;
        for (std::size_t column = 1; column <= to.size(); ++column) {
            const bool same = lower(from[line - 1]) == lower(to[column - 1]);
            // In order: delete a letter of `from`, insert one of `to`, or go on from both words
            // one letter shorter, which costs nothing when the letters are equal.
            row[column] = std::min({last[column] + 1, row[column - 1] + 1, last[column - 1] + (same ? 0 : 1)});
            if (line > 1 && column > 1 && lower(from[line - 1]) == lower(to[column - 2]) &&
                lower(from[line - 2]) == lower(to[column - 1]))
                row[column] = std::min(row[column], beforeLast[column - 2] + 1);
        }
        // The two swaps, in this order, make the last row the one before it and the filled row the
        // last; the oldest is left in `row` to be overwritten.
        std::swap(beforeLast, last);
        std::swap(last, row);
    }
    // The rotation has put the finished row in `last`. With an empty `from` the loop never runs,
    // and the first row gives the length of `to`.
    return last[to.size()];
}

// The known option nearest to `word` ("chek", without its dashes), or nothing
// when none is near: at most two edits, and no more than a third of the longer word.
const OptionRow* nearestOption(std::string_view word)
{
    const OptionRow* nearest = nullptr;
    std::size_t nearestDistance = SIZE_MAX;
    for (const OptionRow& option : optionTable) {
        // Each name in the table needs a character other than a dash: without one, substr would be
        // given npos and throw.
        const std::string_view name = option.name.substr(option.name.find_first_not_of('-'));
        const std::size_t distance = editDistance(word, name);
        // "chek" is one edit from "check", and 3 * 1 is within 5. Two edits need a longer word of
        // at least six letters. The strict comparison keeps the earlier row of the table on a tie.
        if (distance <= 2 && 3 * distance <= std::max(word.size(), name.size()) && distance < nearestDistance) {
            nearest = &option;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The usage message for an argument that is no option, and the line that
// names it. A long option (two dashes and a letter) is named, with the
// nearest known one, on a line of its own after the listing's own words,
// which scripts look for; "--" alone, "-x" and "-d-i" have those words alone.
struct NotAnOption {
    // Stands unless it is set, so an empty initializer, or one that gives only `detail`, still
    // carries these words.
    std::string message = "Invalid line option";
    std::string detail;
};

NotAnOption notAnOption(std::string_view argument)
{
    // "--" alone has no third character, and the null put in its place is not a letter.
    const char first = argument.size() > 2 ? argument[2] : '\0';
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!argument.starts_with("--") || !letter)
        return {};
    const std::string_view word = argument.substr(0, argument.find('='));
    // takeLong refuses a known name only when it came with a value it does not take, so a name
    // found here means just that.
    if (const OptionRow* option = optionNamed(word))
        return {std::string(option->name) + " takes no value", {}};
    NotAnOption unknown{.detail = "unknown option '" + printablePath(word) + "'"};
    if (const OptionRow* nearest = nearestOption(word.substr(2)))
        unknown.detail += " (did you mean " + std::string(nearest->name) + "?)";
    return unknown;
}

bool isNumberIn(std::string_view value, unsigned least, unsigned most)
{
    // With digits alone and at most nine of them, the number is at most 999999999: stoul cannot
    // throw and the cast loses nothing. Signs and spaces are refused, and leading zeros count
    // towards the nine.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const unsigned number = static_cast<unsigned>(std::stoul(std::string(value)));
    return number >= least && number <= most;
}

// Serves for one command line: command_, given_ and failed_ are not reset by parse, so a second
// call would carry on from the first.
class Parser {
public:
    Parser(std::span<char* const> arguments, Output& diagnostics) : arguments_(arguments), diagnostics_(diagnostics) {}

    std::optional<Command> parse()
    {
        bool optionsEnded = false;
        for (next_ = 1; next_ < arguments_.size(); ++next_) {
            const char* argument = arguments_[next_];
            // Asked again for each argument, since the option before it may have changed the mode.
            const bool anywhere = modeRowOf(command_.mode).optionsAnywhere;
            // "-" is standard input, where a mode takes it among its paths.
            if (optionsEnded || argument[0] != '-' || (anywhere && std::string_view(argument) == "-")) {
                // next_ stays on this argument, so the loop after this one takes it and all that
                // follow as paths, even those that begin with a dash.
                if (!anywhere)
                    break;  // the listing's options come before its paths
                command_.paths.push_back(argument);
                continue;
            }
            if (anywhere && std::string_view(argument) == "--") {
                optionsEnded = true;
                continue;
            }
            // False means that no option fits the argument, and it is reported below. An option
            // that fits but is refused has been reported already, and shows in failed_.
            const bool known = argument[1] == '-' ? takeLong(argument) : takeLetters(argument);
            if (!known) {
                const NotAnOption unknown = notAnOption(argument);
                return fail(unknown.message, command_.mode, unknown.detail);
            }
            if (failed_)
                return std::nullopt;
            // Returned without validate and without reading on, so neither a misplaced option
            // before it nor an unknown argument after it is reported.
            if (command_.mode == Mode::help || command_.mode == Mode::version)
                return command_;
        }
        for (; next_ < arguments_.size(); ++next_)
            command_.paths.push_back(arguments_[next_]);
        return validate();
    }

    Mode mode() const { return command_.mode; }

private:
    // Returning nullopt lets parse and validate end with `return fail(...)`. take and takeLong
    // cannot pass it on, so they leave failed_ for parse to see. `mode` decides whose usage is
    // shown.
    std::nullopt_t fail(std::string_view message, Mode mode, std::string_view detail = {})
    {
        printUsage(diagnostics_, message, mode, detail);
        failed_ = true;
        return std::nullopt;
    }

    void take(const OptionRow& option, const char* value)
    {
        if (option.selectsMode) {
            const bool modeOfItsOwn = option.home == Mode::help || option.home == Mode::version;
            // The listing gives way to any mode, the same mode may be given again, and help and
            // version replace whatever was chosen.
            if (command_.mode != Mode::listing && command_.mode != option.home && !modeOfItsOwn) {
                fail(std::string(modeOption(command_.mode)->name) + " and " + std::string(option.name) +
                         " cannot go together: give only one of " + choosableModes(),
                     command_.mode);
                return;
            }
            command_.mode = option.home;
        }
        // A second value would silently replace the first: which one was meant cannot be told.
        if (option.value != ValueKind::none && !option.repeats &&
            std::find(given_.begin(), given_.end(), &option) != given_.end()) {
            fail(std::string(option.name) + " can be given only once", option.home);
            return;
        }
        // Kept as the address of the table's row, which is what the search for a repeat compares.
        // Whether the option fits the mode is left to validate, as the mode may still change.
        given_.push_back(&option);
        option.take(command_, value);
    }

    // Takes "-di" as "-d" and then "-i". No value is looked for, so an option named by one letter
    // is handed null whatever its row says.
    bool takeLetters(const char* argument)
    {
        for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
            const char name[] = {'-', *letter, '\0'};
            const OptionRow* option = optionNamed(name);
            if (option == nullptr)
                return false;
            take(*option, nullptr);
        }
        return true;
    }

    // "--name", "--name VALUE" or "--name=VALUE".
    bool takeLong(const char* argument)
    {
        const std::string_view text = argument;
        const std::size_t equals = text.find('=');
        const OptionRow* option = optionNamed(text.substr(0, equals));
        if (option == nullptr || (equals != std::string_view::npos && option->value == ValueKind::none))
            return false;
        if (option->value == ValueKind::none) {
            take(*option, nullptr);
            return true;
        }
        // After "=" the value may be empty, as in "--name=", but is not null; null means that the
        // arguments ended. Taking the next argument moves next_ on, so that parse does not read it
        // again.
        const char* value = nullptr;
        if (equals != std::string_view::npos)
            value = argument + equals + 1;
        else if (next_ + 1 < arguments_.size())
            value = arguments_[++next_];
        if (option->value == ValueKind::number) {
            if (value == nullptr || !isNumberIn(value, option->least, option->most)) {
                fail(std::string(option->name) + " takes a number from " + std::to_string(option->least) + " to " +
                         std::to_string(option->most),
                     option->home);
                // True although it failed: the option is known, and false would make parse report
                // it a second time as no option.
                return true;
            }
        } else if (value == nullptr ||
                   (value[0] == '-' && !(option->standardStream && value == std::string_view("-")))) {
            // A value that begins with a dash counts as missing, so in "--name --other" the second
            // option is not swallowed. A lone "-" passes where the option can name a standard
            // stream.
            fail(option->missingValue, option->home);
            return true;
        }
        take(*option, value);
        return true;
    }

    std::optional<Command> validate()
    {
        const ModeRow& mode = modeRowOf(command_.mode);
        // Runs first, so a misplaced option is reported before any count of paths that may be
        // wrong because of it.
        for (const OptionRow* option : given_)
            if ((option->modes & modeBit(command_.mode)) == 0)
                return fail(misplacedOption(*option, command_.mode), command_.mode);
        if (command_.nullSeparated && command_.filesFrom == nullptr)
            return fail("--null goes with --files-from", command_.mode);
        if (command_.paths.size() > mode.mostPaths && !mode.extraPathsIgnored)
            return fail(mode.tooManyPaths, command_.mode);
        // With a list of files to read, the paths may come from there, so none need be named here.
        if (command_.paths.size() < mode.leastPaths && command_.filesFrom == nullptr)
            return fail(mode.noPaths, command_.mode);
        const auto standardInputs = std::count_if(command_.paths.begin(), command_.paths.end(),
                                                  [](const char* path) { return std::string_view(path) == "-"; });
        // An empty message marks a mode without this rule. A "-" given after "--" counts as well.
        if (!mode.standardInputTwice.empty() && standardInputs > 1)
            return fail(mode.standardInputTwice, command_.mode);
        return command_;
    }

    std::span<char* const> arguments_;
    Output& diagnostics_;
    Command command_;
    std::vector<const OptionRow*> given_;
    std::size_t next_ = 1;
    bool failed_ = false;
};

void printHelpLine(Output& out, const OptionRow& option)
{
    // Help starts in column 13, counted from 0: two spaces, the name with its value, and padding
    // up to 11. A width of 2 gets nine spaces and a width of 10 gets one. Anything wider puts its
    // help on the next line, which also keeps 11 - width from wrapping below zero.
    const std::size_t width = option.name.size() + (option.valueName.empty() ? 0 : 1 + option.valueName.size());
    print<"  %s%s%s">(out, option.name, option.valueName.empty() ? "" : " ", option.valueName);
    if (width > 10)
        print<"\n%13s">(out, "");
    else
        print<"%s">(out, std::string_view("           ").substr(0, 11 - width));
    std::string_view help = option.help;
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        print<"%s\n%13s">(out, help.substr(0, end), "");
        help.remove_prefix(end + 1);
    }
    print<"%s\n">(out, help);
}

}  // namespace

void printUsage(Output& diagnostics, std::string_view message, Mode mode, std::string_view detail)
{
    print<"%s - %s\n">(diagnostics, bannerText, message);
    if (!detail.empty())
        print<"%s\n">(diagnostics, detail);
    // The view points into a temporary string, which lives until the end of this statement; it
    // must not be kept in a variable.
    print<"Usage: %s\n">(diagnostics, std::string_view(usageOf(mode)));
}

// Nothing returned means that the usage message has been printed. `chosen` may be null; otherwise
// it gets the mode reached, on failure too.
std::optional<Command> parseCommand(std::span<char* const> arguments, Output& diagnostics, Mode* chosen)
{
    Parser parser(arguments, diagnostics);
    std::optional<Command> command = parser.parse();
    if (chosen != nullptr)
        *chosen = parser.mode();
    return command;
}

// Each mode's usage and paragraph, then its options; a mode without a
// paragraph of its own shares the one before it.
void printHelp(Output& out)
{
    for (std::size_t first = 0; first < modeTable.size();) {
        // Rows 0 to 2 with a summary missing only from row 1 make the groups 0 to 1 and 2 alone.
        // Rows that share a paragraph must therefore be neighbours, with the one that holds it
        // first.
        std::size_t end = first + 1;
        while (end < modeTable.size() && modeTable[end].summary.empty())
            ++end;
        bool usageShown = false;
        for (std::size_t mode = first; mode < end; ++mode) {
            if (modeTable[mode].operands.empty())
                continue;
            print<"%s%s\n">(out, usageShown ? "       " : "Usage: ", std::string_view(usageOf(modeTable[mode].mode)));
            usageShown = true;
        }
        print<"%s\n">(out, modeTable[first].summary);
        // Going through the options outside and the modes inside keeps a group's options in the
        // table's order, and lists each once, since an option has one home.
        for (const OptionRow& option : optionTable)
            for (std::size_t mode = first; mode < end; ++mode)
                if (option.home == modeTable[mode].mode)
                    printHelpLine(out, option);
        first = end;
    }
}

void printVersion(Output& out)
{
    print<"%s, version %s\n">(out, bannerText, toolVersion());
}

}  // namespace disklens
