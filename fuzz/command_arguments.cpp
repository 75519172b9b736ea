/*
 * Turns the tokens of a parsed command line into the argument strings of one run. commandArguments
 * walks the tokens in order and sends each to a table of fixed option texts, to a path under the
 * caller's folder, or to the input's own raw bytes. Nothing here opens or creates a file; the
 * functions only build and search strings. isStatusOfMode later reads the finished list back to
 * decide which exit statuses fit it.
 */
#include "command_arguments.h"

#include "tool_runs.h"

#include <algorithm>
#include <utility>

namespace fuzzing {
namespace {

// Looks the token up among the option texts first; one that isn't there is taken for a file, so a
// new option without a row here would silently become a path.
std::string argumentOf(vqdbuild::CommandToken token, const std::string& scratch)
{
    using enum vqdbuild::CommandToken;
    constexpr std::pair<vqdbuild::CommandToken, const char*> options[] = {
        {dataOption, "-d"},
        {imagesOption, "-i"},
        {noiseOption, "-n"},
        {lettersAll, "-din"},
        {badLetter, "-x"},
        {json, "--json"},
        {check, "--check"},
        {quiet, "--quiet"},
        {strict, "--strict"},
        {jobs, "--jobs"},
        {jobsOne, "1"},
        {jobsTwo, "--jobs=2"},
        {jobsZero, "--jobs=0"},
        {tracks, "--tracks"},
        {map, "--map"},
        {help, "--help"},
        {version, "--version"},
        {badOption, "--bogus"},
        {dash, "-"},
        {diff, "--diff"},
        {exact, "--exact"},
        {digest, "--digest"},
        {against, "--against"},
        {report, "--report"},
        {html, "--html"},
        {manifest, "--manifest"},
        {filesFrom, "--files-from"},
    };
    for (const auto& [option, text] : options)
        if (option == token)
            return text;
    return commandPath(token, scratch);
}

}  // namespace

std::string commandPath(vqdbuild::CommandToken token, const std::string& scratch)
{
    using enum vqdbuild::CommandToken;
    switch (token) {
    case image:
        return scratch + "/images/image.vqd";
    case other:
        return scratch + "/images/other.vqd";
    case folder:
        return scratch + "/images";
    case shifted:
        return scratch + "/shifted.vqd";
    case output:
        return scratch + "/listing.txt";
    case svg:
        return scratch + "/map.svg";
    case missing:
        return scratch + "/missing.vqd";
    case link:
        return scratch + "/link.vqd";
    case unreadable:
        // On Linux this opens, but reading from its start fails because address zero is not
        // mapped.
        return "/proc/self/mem";
    case checkReport:
        return scratch + "/earlier.jsonl";
    case list:
        return scratch + "/list.txt";
    case page:
        return scratch + "/page.html";
    case manifestFile:
        return scratch + "/manifest.txt";
    // Catches every token without a case, options included. Writes to this device fail as if the
    // disk were full.
    default:
        return "/dev/full";
    }
}

std::string rawPath(const std::string& bytes, const std::string& folder)
{
    // An empty argument or one starting with a dash passes unchanged, so it can still act as an
    // option. An absolute "/x" becomes folder/raw/1/2//x and stays inside the folder.
    return bytes.empty() || bytes[0] == '-' ? bytes : folder + "/raw/1/2/" + bytes;
}

std::vector<std::string> commandArguments(const vqdbuild::FuzzInput& input, const vqdbuild::CommandLine& line,
                                          const std::string& folder)
{
    std::vector<std::string> arguments{"disklens"};
    if (line.tokens.empty()) {
        for (const auto& [set, letter] : {std::pair{input.options.dumpData, "-d"},
                                          {input.options.dumpImages, "-i"},
                                          {input.options.skipNoise, "-n"}})
            if (set)
                arguments.emplace_back(letter);
        arguments.push_back(commandPath(vqdbuild::CommandToken::image, folder));
        return arguments;
    }
    // Index of the next raw argument; it advances once per rawBytes token, so rawArguments needs
    // at least as many entries as there are such tokens.
    std::size_t raw = 0;
    for (const vqdbuild::CommandToken token : line.tokens) {
        if (token == vqdbuild::CommandToken::rawBytes) {
            // An argument ends at a zero byte, as one from the system would.
            arguments.push_back(rawPath(line.rawArguments[raw++].c_str(), folder));
        } else if (token == vqdbuild::CommandToken::jobsOne && arguments.back() != "--jobs") {
            // Not the value of --jobs, so a path, which the listing could be written to.
            arguments.push_back(rawPath("1", folder));
        } else {
            arguments.push_back(argumentOf(token, folder));
        }
    }
    return arguments;
}

bool isStatusOfMode(const std::vector<std::string>& arguments, int status)
{
    // Matches whole texts anywhere in the list, so raw bytes spelling "--check" count too. Without
    // it, "--against" changes nothing.
    const bool checks = std::find(arguments.begin(), arguments.end(), "--check") != arguments.end();
    const bool compares = std::find(arguments.begin(), arguments.end(), "--against") != arguments.end();
    return !checks ? isListingStatus(status) : compares ? isCheckAgainstStatus(status) : isCheckStatus(status);
}

}  // namespace fuzzing
