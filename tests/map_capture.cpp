/*
 * Feeds an image held in memory through the listing run into the track model, and lets the picture
 * writers print the resulting facts into strings, so tests can compare pictures without a file.
 */
#include "map_capture.h"

#include "driver/driver.h"
#include "writers/pictures/svg_map.h"
#include "writers/pictures/track_json.h"
#include "writers/pictures/track_table.h"

namespace disklens::testing {
namespace {

template <typename Write>
std::string written(const DiskFacts& disk, Write write)
{
    std::string text;
    Output out = memoryOutput(text, 4096);
    write(out, disk);
    // The writer may leave its last bytes in `out`; they have to reach `text` before it is
    // returned.
    flushOutput(out);
    return text;
}

}  // namespace

DiskFacts diskOf(const vqdbuild::Bytes& image, std::string_view path)
{
    DiskModel model;
    ImageInput input = memoryInput(image);
    runListing(input, path, model);
    return model.disk();
}

std::string trackTableOf(const DiskFacts& disk)
{
    return written(disk, writeTrackTable);
}

std::string svgMapOf(const DiskFacts& disk)
{
    return written(disk, writeSvgMap);
}

std::string trackStatesJsonOf(const DiskFacts& disk)
{
    return written(disk, writeTrackStatesJson);
}

}  // namespace disklens::testing
