// --tracks and --map: the image read once into the track model; then the
// model written as the track table or as the SVG map. A damaged image still
// gets its picture (status 0); a read error gets what was read, and status 2.
#include "driver/driver.h"
#include "driver/modes.h"
#include "writers/pictures/pictures.h"

namespace disklens {
namespace {

using PictureWriter = void (*)(Output&, const DiskFacts&);

ImageWork drawing(PictureWriter write)
{
    return [write](ImageInput& input, std::string_view path, Output& out, Output&) {
        DiskModel model;
        readInStripes(input);
        runListing(input, path, model);
        write(out, model.disk());
    };
}

}  // namespace

int showTracks(const Command& command, const StandardStreams& streams)
{
    const char* outputPath = command.paths.size() > 1 ? command.paths[1] : nullptr;
    return runOnImage({.mode = Mode::tracks,
                       .imagePath = command.paths[0],
                       .outputPath = outputPath,
                       .outputIsOperand = true,
                       .outputKind = OutputKind::text},
                      drawing(command.json ? writeTrackStatesJson : writeTrackTable), streams);
}

// The picture's bytes are the same on every system, so the file is not text.
int drawMap(const Command& command, const StandardStreams& streams)
{
    return runOnImage({.mode = Mode::map,
                       .imagePath = command.paths[0],
                       .outputPath = command.mapPath,
                       .outputIsOperand = false,
                       .outputKind = OutputKind::bytes},
                      drawing(writeSvgMap), streams);
}

}  // namespace disklens
