#include "driver/output_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/driver.h"
#include "driver/file_identity.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace disklens {
namespace {

bool namedAsImage(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string ending(name.substr(name.size() - 4));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? character + 32 : character; });
    return ending == ".vqd";
}

bool startsWithRecordKind(std::span<const std::uint8_t> start)
{
    return start.size() == 4 && isKnownRecordKind(start.first<4>());
}

}  // namespace

bool mayBeImage(const char* path)
{
    std::error_code error;
    const std::filesystem::path file = systemPath(path);
    if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0 || error)
        return false;
    if (namedAsImage(path))
        return true;
    const FileHandle opened = openImage(path);
    std::array<std::uint8_t, 4> start{};
    return opened && std::fread(start.data(), 1, start.size(), opened.get()) == start.size() &&
           startsWithRecordKind(start);
}

bool mayBeImage(std::FILE* stream)
{
    if (!isRegularFile(stream))
        return false;
    std::array<std::uint8_t, 4> start{};
    const std::size_t got = readStartOf(stream, start);
    if (got == 0)
        return false;  // empty, or nothing to tell
    return startsWithRecordKind(std::span(start).first(got)) || namedAsImage(nameOf(stream));
}

FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics, OutputKind kind)
{
    const std::string shown = printablePath(outputPath);
    // Opening truncates: never the image itself, nor another image.
    if (isSameFile(inputPath, outputPath)) {
        print<"Could not open output file '%s': it is the input file\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    if (mayBeImage(outputPath)) {
        print<"Could not open output file '%s': it is a disk image\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    FileHandle file{openFile(outputPath, kind == OutputKind::text ? "w" : "wb")};
    if (!file)
        print<"Could not open output file '%s'\n">(diagnostics, std::string_view(shown));
    return file;
}

bool standardStreamsSpareImages(std::FILE* image, bool writesStandardOutput, std::FILE* standardOutput,
                                std::FILE* standardError, Output& diagnostics)
{
    // When standard error is an image, no word can be said there.
    if ((image != nullptr && isSameFile(image, standardError)) || mayBeImage(standardError))
        return false;
    if (!writesStandardOutput)
        return true;
    if (image != nullptr && isSameFile(image, standardOutput)) {
        print<"Could not write to standard output: it is the input file\n">(diagnostics);
        return false;
    }
    if (mayBeImage(standardOutput)) {
        print<"Could not write to standard output: it is a disk image\n">(diagnostics);
        return false;
    }
    return true;
}

}  // namespace disklens
