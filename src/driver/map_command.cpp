// --tracks and --map: the image read once, as -d -i reads it, into the track
// model; then the model written as the track table or as the SVG map.
#include "common/format.h"
#include "common/printable.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/file_identity.h"
#include "driver/image_files.h"
#include "driver/output_file.h"
#include "listeners/pictures/svg_map.h"
#include "listeners/pictures/track_map.h"
#include "listeners/pictures/track_table.h"

namespace disklens {
namespace {

using PictureWriter = void (*)(Output&, const DiskFacts&);

struct Picture {
    PictureWriter write;
    OutputKind kind;  // of the output file
};

// A damaged image still gets its picture (status 0); a read error gets what
// was read, and status 2.
int drawDisk(const char* inputPath, const char* outputPath, std::FILE* standardOutput, std::FILE* standardError,
             Output& diagnostics, Picture picture)
{
    const std::string shownInput = printablePath(inputPath);
    const FileHandle image = openImage(inputPath);
    if (!image) {
        print<"Could not open input file '%s'\n">(diagnostics, std::string_view(shownInput));
        return statusFileError;
    }
    FileHandle outputFile;
    if (outputPath != nullptr) {
        outputFile = openOutputFile(inputPath, outputPath, diagnostics, picture.kind);
        if (!outputFile)
            return statusFileError;
    }
    if (!standardStreamsSpareTheImage(image.get(), !outputFile, standardOutput, standardError, diagnostics))
        return statusFileError;

    TrackMap map;
    Run run{map, mapOptions};
    ImageInput input = fileInput(image.get());
    runListing(input, inputPath, run);
    int status = statusListed;
    if (input.failed) {
        print<"Could not read input file '%s'\n">(diagnostics, std::string_view(shownInput));
        status = statusFileError;
    }

    Output out = fileOutput(outputFile ? outputFile.get() : standardOutput);
    picture.write(out, map.disk());
    bool written = flushOutput(out);
    if (outputFile)
        written = std::fclose(outputFile.release()) == 0 && written;
    if (!written) {
        if (outputPath != nullptr)
            print<"Could not write output file '%s'\n">(diagnostics, std::string_view(printablePath(outputPath)));
        else
            print<"Could not write to standard output\n">(diagnostics);
        status = statusFileError;
    }
    return status;
}

}  // namespace

int showTracks(const Command& command, std::FILE* standardOutput, std::FILE* standardError, Output& diagnostics)
{
    const char* outputPath = command.paths.size() > 1 ? command.paths[1] : nullptr;
    return drawDisk(command.paths[0], outputPath, standardOutput, standardError, diagnostics,
                    {writeTrackTable, OutputKind::text});
}

// The picture's bytes are the same on every system, so the file is not text.
int drawMap(const Command& command, std::FILE* standardError, Output& diagnostics)
{
    return drawDisk(command.paths[0], command.mapPath, nullptr, standardError, diagnostics,
                    {writeSvgMap, OutputKind::bytes});
}

}  // namespace disklens
