#include "driver/output_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "driver/driver.h"
#include "driver/path_identity.h"
#include "platform/files.h"
#include "platform/raw_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace disklens {
namespace {

// As much of a file as tells text from anything else.
constexpr std::uint64_t textLooked = std::uint64_t{1} << 16;

bool namedAsImage(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string ending(name.substr(name.size() - 4));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? character + 32 : character; });
    return ending == ".vqd";
}

bool looksLikeText(std::span<const std::uint8_t> start)
{
    bool lineEnd = false;
    for (const std::uint8_t byte : start) {
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
        lineEnd = lineEnd || byte == '\n';
    }
    return lineEnd;
}

// The start of a non-empty regular file, as read; nothing when it could not be read.
Overwrite overwriteOfStart(std::span<const std::uint8_t> start, bool named)
{
    if (named || (start.size() >= 4 && isKnownRecordKind(start.first<4>())))
        return Overwrite::image;
    return looksLikeText(start) ? Overwrite::harmless : Overwrite::notText;
}

void writeRefusal(Output& diagnostics, Overwrite overwrite, std::string_view shownPath)
{
    if (overwrite == Overwrite::image)
        print<"Could not open output file '%s': it is a disk image\n">(diagnostics, shownPath);
    else
        print<"Could not open output file '%s': it is not a text file (it may be a disk image)\n">(diagnostics,
                                                                                                   shownPath);
}

// Why a file could not be opened for writing: Windows says a folder is not
// to be accessed, which would send the user looking at permissions.
std::string whyNotOpened(const char* path, int error)
{
    std::error_code unused;
    const std::filesystem::path file = systemPath(path);
    if (std::filesystem::is_directory(file, unused))
        return "it is a folder";
    // Asked of the folder itself: Windows says a name it cannot hold is an invalid argument first.
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), unused))
        return "its folder does not exist";
    return std::generic_category().message(error);
}

}  // namespace

Overwrite overwriteOf(const char* path)
{
    std::error_code error;
    const std::filesystem::path file = systemPath(path);
    if (!std::filesystem::is_regular_file(file, error))
        return Overwrite::harmless;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0)
        return error ? Overwrite::notText : Overwrite::harmless;
    if (namedAsImage(path))
        return Overwrite::image;
    const FileHandle opened = openImage(path);
    std::vector<std::uint8_t> start(static_cast<std::size_t>(std::min<std::uint64_t>(size, textLooked)));
    const std::size_t got = opened ? std::fread(start.data(), 1, start.size(), opened.get()) : 0;
    if (got == 0)
        return Overwrite::notText;
    return overwriteOfStart(std::span(start).first(got), false);
}

Overwrite overwriteOf(std::FILE* stream)
{
    if (!isRegularFile(stream))
        return Overwrite::harmless;
    const std::optional<std::uint64_t> size = regularFileSize(descriptorOf(stream));
    if (!size || *size == 0)
        return Overwrite::harmless;
    std::vector<std::uint8_t> start(static_cast<std::size_t>(std::min(*size, textLooked)));
    const std::optional<std::size_t> got = readStartOf(stream, start);
    // A stream is only ever appended to, which keeps what the file holds:
    // where the system will not let its start be read (a handle Wine gave the
    // process), it is written to, as it always was.
    if (!got)
        return Overwrite::harmless;
    if (*got == 0)
        return Overwrite::notText;
    return overwriteOfStart(std::span(start).first(*got), namedAsImage(nameOf(stream)));
}

FileHandle openOutputFile(const char* inputPath, const char* outputPath, Output& diagnostics, OutputKind kind)
{
    const std::string shown = printablePath(outputPath);
    // Opening truncates: never the image itself, nor anything but text.
    if (inputPath != nullptr && isSameFile(inputPath, outputPath)) {
        print<"Could not open output file '%s': it is the input file\n">(diagnostics, std::string_view(shown));
        return nullptr;
    }
    if (const Overwrite overwrite = overwriteOf(outputPath); overwrite != Overwrite::harmless) {
        writeRefusal(diagnostics, overwrite, shown);
        return nullptr;
    }
    FileHandle file{openFile(outputPath, kind == OutputKind::text ? "w" : "wb")};
    if (!file)
        print<"Could not open output file '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(whyNotOpened(outputPath, errno)));
    return file;
}

bool standardStreamsSpareImages(std::FILE* image, StandardOutputUse standardOutputUse, std::FILE* standardOutput,
                                std::FILE* standardError, Output& diagnostics)
{
    // When standard error must not be written, no word can be said there.
    if ((image != nullptr && isSameFile(image, standardError)) || overwriteOf(standardError) != Overwrite::harmless)
        return false;
    if (standardOutputUse == StandardOutputUse::unused)
        return true;
    if (image != nullptr && isSameFile(image, standardOutput)) {
        print<"Could not write to standard output: it is the input file\n">(diagnostics);
        return false;
    }
    switch (overwriteOf(standardOutput)) {
    case Overwrite::harmless:
        return true;
    case Overwrite::image:
        print<"Could not write to standard output: it is a disk image\n">(diagnostics);
        return false;
    case Overwrite::notText:
        print<"Could not write to standard output: it is not a text file (it may be a disk image)\n">(diagnostics);
        return false;
    }
    return false;
}

}  // namespace disklens
