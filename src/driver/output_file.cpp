#include "driver/output_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/system_files.h"
#include "driver/file_identity.h"

#include <string>

namespace disklens {

FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics, OutputKind kind)
{
    const std::string shown = printablePath(outputPath);
    // Opening truncates: never the image itself, nor another image.
    if (isSameFile(inputPath, outputPath)) {
        print<"Could not open output file '%s': it is the input file\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    if (holdsImage(outputPath)) {
        print<"Could not open output file '%s': it is a disk image\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    FileHandle file{openFile(outputPath, kind == OutputKind::text ? "w" : "wb")};
    if (!file)
        print<"Could not open output file '%s'\n">(diagnostics, std::string_view(shown));
    return file;
}

bool standardStreamsSpareTheImage(std::FILE* image, bool writesStandardOutput, std::FILE* standardOutput,
                                  std::FILE* standardError, Output& diagnostics)
{
    if (writesStandardOutput && isSameFile(image, standardOutput)) {
        print<"Could not write to standard output: it is the input file\n">(diagnostics);
        return false;
    }
    // When standard error is the image, no word can be said there.
    return !isSameFile(image, standardError);
}

}  // namespace disklens
