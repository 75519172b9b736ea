#include "common/format.h"
#include "common/printable.h"
#include "common/system_files.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/file_identity.h"
#include "driver/image_files.h"
#include "driver/output_file.h"
#include "listeners/json/json_listing.h"
#include "listeners/text/text_listing.h"

namespace disklens {

int listImage(const Command& command, std::FILE* standardOutput, std::FILE* standardError, Output& diagnostics)
{
    const char* inputPath = command.paths[0];
    const std::string shownInput = printablePath(inputPath);
    const FileHandle image = openImage(inputPath);
    if (!image) {
        print<"Could not open input file '%s'\n">(diagnostics, std::string_view(shownInput));
        return statusFileError;
    }

    // Arguments after the output path are ignored.
    const char* outputPath = command.paths.size() > 1 ? command.paths[1] : nullptr;
    const std::string shownOutput = outputPath != nullptr ? printablePath(outputPath) : "";
    FileHandle outputFile;
    if (outputPath != nullptr) {
        if (outputPath[0] == '-') {
            print<"Misplaced option flag">(diagnostics);
            return statusUsageError;
        }
        outputFile = openOutputFile(inputPath, outputPath, diagnostics);
        if (!outputFile)
            return statusFileError;
    }
    if (!standardStreamsSpareTheImage(image.get(), !outputFile, standardOutput, standardError, diagnostics))
        return statusFileError;

    std::FILE* listingStream = outputFile ? outputFile.get() : standardOutput;
    Output text = fileOutput(listingStream);
    // Where both streams meet, alarms go into the listing right where they arise.
    TextListing textListing(text, isSameFile(listingStream, standardError) ? text : diagnostics);
    JsonListing jsonListing(text);
    RunOptions options = command.options;
    options.lookPastTheEnd = command.json;  // the JSON summary says what the listing never reached
    Run run{command.json ? static_cast<Listener&>(jsonListing) : textListing, options};
    ImageInput input = fileInput(image.get());
    runListing(input, inputPath, run);

    int status = statusListed;
    if (input.failed) {
        print<"Could not read input file '%s'\n">(diagnostics, std::string_view(shownInput));
        status = statusFileError;
    }
    bool written = flushOutput(text);
    if (outputFile)
        written = std::fclose(outputFile.release()) == 0 && written;
    if (!written) {
        if (outputPath != nullptr)
            print<"Could not write output file '%s'\n">(diagnostics, std::string_view(shownOutput));
        else
            print<"Could not write to standard output\n">(diagnostics);
        status = statusFileError;
    }
    return status;
}

}  // namespace disklens
