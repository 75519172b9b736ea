#include "driver/image_run.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/exit_status.h"
#include "driver/image_files.h"
#include "driver/option_table.h"
#include "platform/file_identity.h"

#include <string>
#include <system_error>
#include <thread>

namespace disklens {
namespace {

// A listing can be several times the size of the image: to a regular file it
// is written on a thread of its own while the next text is made. A pipe, a
// terminal or a console takes it as it is made (a pipe's reader sets the
// pace, and a thread measured slower there), and the pictures are written
// whole after the decoding, with nothing to overlap.
Output outputFor(Mode mode, std::FILE* stream, bool processorFree)
{
    if (processorFree && mode == Mode::listing && isRegularFile(stream))
        return threadedFileOutput(stream);
    return fileOutput(stream);
}

// An output operand that begins with '-' is an option out of place. Standard
// error may be the image itself: then the usage error keeps its status, unsaid.
int misplacedOption(const ImageJob& job, RunFiles& files, const StandardStreams& streams)
{
    Output& diagnostics = streams.diagnostics;
    if (!standardStreamsWritable(files, StandardOutputUse::unused, streams.output, streams.error, diagnostics))
        return modeRowOf(job.mode).usageStatus;
    // The listing's own form has no usage and no line end.
    if (job.mode == Mode::listing)
        print<"Misplaced option flag">(diagnostics);
    else
        printUsage(diagnostics, "Misplaced option flag", job.mode);
    return modeRowOf(job.mode).usageStatus;
}

// The modes that judge say why, as the verdict they wrote does; the listing keeps its words.
void reportReadError(Mode mode, std::string_view shownImage, int error, Output& diagnostics)
{
    if (mode == Mode::listing)
        print<"Could not read input file '%s'\n">(diagnostics, shownImage);
    else
        print<"Could not read input file '%s': %s\n">(diagnostics, shownImage,
                                                      std::string_view(std::generic_category().message(error)));
}

}  // namespace

int runOnImage(const ImageJob& job, const ImageWork& work, const StandardStreams& streams)
{
    Output& diagnostics = streams.diagnostics;
    // The image is opened, and its failure reported, before the output path is looked at.
    const std::string shownImage = printablePath(job.imagePath);
    const FileHandle image = openImage(job.imagePath);
    if (!image) {
        print<"Could not open input file '%s'\n">(diagnostics, std::string_view(shownImage));
        return statusFileError;
    }
    RunFiles files;
    files.reads(image.get(), "it is the input file");
    if (job.outputIsOperand && job.outputPath != nullptr && job.outputPath[0] == '-')
        return misplacedOption(job, files, streams);
    if (!standardStreamsWritable(files,
                                 job.outputPath != nullptr ? StandardOutputUse::unused : StandardOutputUse::written,
                                 streams.output, streams.error, diagnostics))
        return statusFileError;
    FileHandle outputFile;
    if (job.outputPath != nullptr) {
        outputFile = openOutputFile(job.outputPath, files, "it is also the output file", diagnostics, job.outputKind);
        if (!outputFile || !startWriting(outputFile.get(), job.outputPath, diagnostics))
            return statusFileError;
    }

    std::FILE* outputStream = outputFile ? outputFile.get() : streams.output;
    Output out = outputFor(job.mode, outputStream, std::thread::hardware_concurrency() > 1);
    ImageInput input = fileInput(image.get());
    work(input, job.imagePath, out, isSameFile(outputStream, streams.error) ? out : diagnostics);

    int status = statusSuccess;
    if (input.failed) {
        reportReadError(job.mode, shownImage, input.error, diagnostics);
        status = statusFileError;
    }
    bool written = flushOutput(out);
    if (outputFile)
        written = std::fclose(outputFile.release()) == 0 && written;
    if (!written) {
        if (job.outputPath != nullptr)
            print<"Could not write output file '%s'\n">(diagnostics, std::string_view(printablePath(job.outputPath)));
        else
            print<"Could not write to standard output\n">(diagnostics);
        status = statusFileError;
    }
    return status;
}

}  // namespace disklens
