/*
 * Captures what the tool writes, at two levels. ListingCapture feeds a text listing whose outputs
 * end in strings, and the listImage functions run one image through it; runTool instead passes a
 * whole command line to runCommand and reads back temporary streams. With a ListingCapture, run
 * the listing first and ask for the text afterwards.
 */
#include "listing_capture.h"

#include "driver/driver.h"

#include <cstdio>
#include <sstream>

namespace disklens::testing {

// The order of the members matters: the outputs write into the strings, the listing writes to the
// outputs, and the run takes its options from the listing's needs.
ListingCapture::ListingCapture(RunOptions options)
    : textOutput_(memoryOutput(text_, 4096)), diagnosticsOutput_(memoryOutput(diagnostics_, 4096)),
      listing_(textOutput_, diagnosticsOutput_, options), run_{listing_, listing_.needs()}
{}

std::string ListingCapture::text()
{
    // Without the flush, bytes still held by the output would be absent from the copy.
    flushOutput(textOutput_);
    return text_;
}

std::string ListingCapture::diagnostics()
{
    flushOutput(diagnosticsOutput_);
    return diagnostics_;
}

ListingResult listImageNamed(const vqdbuild::Bytes& image, RunOptions options, std::string_view path)
{
    ListingCapture capture(options);
    ImageInput input = memoryInput(image);
    runListing(input, path, capture.run());
    return {capture.text(), capture.diagnostics()};
}

ListingResult listImage(const vqdbuild::Bytes& image, RunOptions options)
{
    ListingResult result = listImageNamed(image, options, "");
    // Drops the first line, the banner. With no line feed, npos + 1 wraps to 0 and nothing is
    // erased.
    result.text.erase(0, result.text.find('\n') + 1);
    return result;
}

RunOptions optionsFrom(const std::string& letters)
{
    RunOptions options;
    for (const char letter : letters) {
        options.dumpData |= letter == 'd';
        options.dumpImages |= letter == 'i';
        options.skipNoise |= letter == 'n';
    }
    return options;
}

CommandResult runTool(const std::vector<std::string>& arguments)
{
    // Filled completely before argv takes pointers into its strings, since growing it would move
    // them.
    std::vector<std::string> storage{"disklens"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage)
        argv.push_back(argument.data());

    std::FILE* standardOutput = temporaryStream();
    std::FILE* standardError = temporaryStream();
    // Braces evaluate from left to right, so the command has finished before its streams are read.
    CommandResult result{runCommand(argv, standardOutput, standardError), contentsOf(standardOutput),
                         contentsOf(standardError)};
    std::fclose(standardOutput);
    std::fclose(standardError);
    return result;
}

std::string callOf(const std::vector<std::string>& arguments)
{
    std::string call = "disklens";
    for (const std::string& argument : arguments)
        call += " '" + argument + "'";
    return call;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A last line without a line end still counts, and an empty text gives no lines.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace disklens::testing
