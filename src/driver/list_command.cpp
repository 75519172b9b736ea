/*
 * Describes the listing as a job for runOnImage, which opens the files and calls back with input
 * and output; the callback picks the listener and runs the image through it.
 */
#include "driver/driver.h"
#include "driver/modes.h"
#include "listeners/json/json.h"
#include "listeners/text/text.h"

namespace disklens {

int listImage(const Command& command, const StandardStreams& streams)
{
    // Arguments after the output path are ignored.
    const ImageJob job{.mode = Mode::listing,
                       .imagePath = command.paths[0],
                       .outputPath = command.paths.size() > 1 ? command.paths[1] : nullptr,
                       .outputIsOperand = true,
                       .outputKind = OutputKind::text};
    // The callback captures by reference, so it relies on runOnImage calling it before returning.
    return runOnImage(
        job,
        [&](ImageInput& input, std::string_view path, Output& out, Output& alarms) {
            if (command.json) {
                JsonListing listing(out, command.options);
                runListing(input, path, listing);
            } else {
                // Only the text form takes the separate alarm output.
                TextListing listing(out, alarms, command.options);
                runListing(input, path, listing);
            }
        },
        streams);
}

}  // namespace disklens
