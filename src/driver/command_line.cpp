#include "driver/driver.h"

#include <filesystem>
#include <memory>

namespace disklens {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void printUsage(Output& diagnostics, const char* message)
{
    print(diagnostics, "%s - %s\n", bannerText, message);
    print(diagnostics, "Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n");
}

// A directory opens for reading on some systems and would list as an empty image.
FileHandle openImage(const char* path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return nullptr;
    return FileHandle{std::fopen(path, "rb")};
}

// Opening the listing truncates it, so it must never be the image itself,
// under whatever name or link.
bool isSameFile(const char* inputPath, const char* outputPath)
{
    std::error_code error;
    return std::filesystem::equivalent(inputPath, outputPath, error);
}

int listImage(std::span<char* const> arguments, std::FILE* standardOutput, Output& diagnostics)
{
    RunOptions options;
    std::size_t next = 1;
    for (; next < arguments.size() && arguments[next][0] == '-'; ++next) {
        for (const char* letter = arguments[next] + 1; *letter != '\0'; ++letter) {
            switch (*letter) {
            case 'd':
                options.dumpData = true;
                break;
            case 'i':
                options.dumpImages = true;
                break;
            case 'n':
                options.skipNoise = true;
                break;
            default:
                printUsage(diagnostics, "Invalid line option");
                return statusUsageError;
            }
        }
    }
    if (next == arguments.size()) {
        printUsage(diagnostics, "You must specify an input file");
        return statusUsageError;
    }

    const char* inputPath = arguments[next++];
    const FileHandle image = openImage(inputPath);
    if (!image) {
        print(diagnostics, "Could not open input file '%s'\n", inputPath);
        return statusFileError;
    }

    // Arguments after the output path are ignored.
    const char* outputPath = next < arguments.size() ? arguments[next] : nullptr;
    FileHandle outputFile;
    if (outputPath != nullptr) {
        if (outputPath[0] == '-') {
            print(diagnostics, "Misplaced option flag");
            return statusUsageError;
        }
        if (isSameFile(inputPath, outputPath)) {
            print(diagnostics, "Could not open output file '%s': it is the input file\n", outputPath);
            return statusFileError;
        }
        outputFile.reset(std::fopen(outputPath, "w"));
        if (!outputFile) {
            print(diagnostics, "Could not open output file '%s'\n", outputPath);
            return statusFileError;
        }
    }

    Output text = fileOutput(outputFile ? outputFile.get() : standardOutput);
    Listing listing{text, diagnostics, options, {}};
    print(text, "%s - Working on file %s\n", bannerText, inputPath);
    ImageInput input = fileInput(image.get());
    runListing(input, listing);

    int status = statusListed;
    if (input.failed) {
        print(diagnostics, "Could not read input file '%s'\n", inputPath);
        status = statusFileError;
    }
    bool written = flushOutput(text);
    if (outputFile)
        written = std::fclose(outputFile.release()) == 0 && written;
    if (!written) {
        if (outputPath != nullptr)
            print(diagnostics, "Could not write output file '%s'\n", outputPath);
        else
            print(diagnostics, "Could not write to standard output\n");
        status = statusFileError;
    }
    return status;
}

}  // namespace

int runCommand(std::span<char* const> arguments, std::FILE* standardOutput, std::FILE* standardError)
{
    Output diagnostics = fileOutput(standardError, 4096);
    const int status = listImage(arguments, standardOutput, diagnostics);
    flushOutput(diagnostics);
    return status;
}

}  // namespace disklens
