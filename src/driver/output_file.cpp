#include "driver/output_file.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/utf8.h"
#include "driver/driver.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace disklens {
namespace {

// As much of a file as tells text from anything else.
constexpr std::size_t textLooked = std::size_t{1} << 16;

constexpr std::string_view imageWords = "it is a disk image";
constexpr std::string_view notTextWords = "it is not a text file (it may be a disk image)";

bool namedAsImage(std::string_view name)
{
    // The subtraction below would wrap round for a shorter name.
    if (name.size() < 4)
        return false;
    std::string ending(name.substr(name.size() - 4));
    // Only ASCII capitals are folded, whatever the locale: "DISK.VQD" gives ".vqd", since 'V' (86)
    // + 32 is 'v' (118).
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char character) { return character >= 'A' && character <= 'Z' ? character + 32 : character; });
    return ending == ".vqd";
}

bool isValidUtf8(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t length = decodeUtf8(text, index).length;
        if (length == 0)
            return false;
        index += length;
    }
    return true;
}

// Text as git, grep and diff tell it from anything else: no NUL byte (an
// image's first records hold small big-endian lengths); and a line end, or,
// for a short note without one, the whole file in valid UTF-8. Raw dumps of
// disks hold neither NUL nor line ends, and are seldom valid UTF-8.
bool isText(std::span<const std::uint8_t> start, bool whole)
{
    if (std::find(start.begin(), start.end(), std::uint8_t{0}) != start.end())
        return false;
    if (std::find(start.begin(), start.end(), std::uint8_t{'\n'}) != start.end())
        return true;
    return whole && isValidUtf8(start);
}

// Why the regular file behind `file`, named `name`, may not be written over:
// only text is, and an empty file. Its size may claim 0 and a read say more.
std::string refusalOfContent(std::FILE* file, std::uint64_t size, std::string_view name, bool startReadable)
{
    std::vector<std::uint8_t> start(textLooked);
    const StartRead read = startReadable ? readStartOf(file, start) : StartRead{StartRead::Outcome::denied};
    if (size == 0 && read.count == 0)
        return {};
    if (namedAsImage(name))
        return std::string(imageWords);
    if (read.outcome == StartRead::Outcome::untold)
        return {};  // appended to, which keeps what the file holds, as it always was
    if (read.outcome == StartRead::Outcome::denied || read.count == 0)
        return std::string(notTextWords);
    const std::span<const std::uint8_t> bytes = std::span(start).first(read.count);
    if (bytes.size() >= 4 && isKnownRecordKind(bytes.first<4>()))
        return std::string(imageWords);
    const bool whole = read.count < start.size() || read.count == size;
    return isText(bytes, whole) ? std::string() : std::string(notTextWords);
}

// Why the file opened as `file` may not be written, judged in this order: a
// file the run reads or writes already, a device, a terminal where none may
// be, and a regular file that is not text. Empty when it may be written.
std::string refusalOf(std::FILE* file, const FileLook& look, std::string_view name, bool startReadable,
                      bool oneOfTheImages, const RunFiles& files, OnTerminal terminal)
{
    if (std::string claim = files.claimOn(look); !claim.empty())
        return claim;
    if (oneOfTheImages)
        return files.imagesReason();
    switch (look.kind) {
    case FileKind::device:
        return "it is a device";
    case FileKind::folder:
        return "it is a folder";
    case FileKind::terminal:
        return terminal == OnTerminal::refused ? "it is a terminal" : "";
    case FileKind::regular:
        return refusalOfContent(file, look.size, name, startReadable);
    case FileKind::discarding:
    case FileKind::stream:
        break;
    }
    return {};
}

bool oneOfTheImages(const RunFiles& files, const FileLook& look)
{
    if (look.kind != FileKind::regular || !look.identity)
        return false;
    const std::array<FileIdentity, 1> file = {*look.identity};
    return files.imagesAmong(file).front();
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

void RunFiles::reads(std::FILE* stream, std::string_view reason)
{
    if (const std::optional<FileIdentity> file = identityOf(stream))
        read_.push_back({*file, std::string(reason)});
}

void RunFiles::reads(const char* path, std::string_view reason)
{
    if (const std::optional<FileIdentity> file = identityOf(path))
        read_.push_back({*file, std::string(reason)});
}

void RunFiles::readsStandardInput(std::FILE* stream, std::string_view reason)
{
    if (isRegularFile(stream))
        reads(stream, reason);
}

void RunFiles::readsImages(Among among, std::string_view reason)
{
    images_ = std::move(among);
    imagesReason_ = reason;
}

void RunFiles::writes(const FileLook& look, std::string_view reason)
{
    // Only regular files: a terminal, a pipe and /dev/null take several outputs, as they always did.
    if (look.kind == FileKind::regular && look.identity)
        written_.push_back({*look.identity, std::string(reason)});
}

std::vector<bool> RunFiles::imagesAmong(std::span<const FileIdentity> files) const
{
    return images_ ? images_(files) : std::vector<bool>(files.size(), false);
}

std::string RunFiles::claimOn(const FileLook& look) const
{
    if (!look.identity)
        return {};
    for (const Known& known : read_)
        if (known.file == *look.identity)
            return known.reason;
    if (look.kind == FileKind::regular)
        for (const Known& known : written_)
            if (known.file == *look.identity)
                return known.reason;
    return {};
}

std::string RunFiles::readClaimOn(const char* path) const
{
    const std::optional<FileIdentity> file = identityOf(path);
    for (const Known& known : read_)
        if (file == known.file)
            return known.reason;
    return {};
}

FileHandle openOutputFile(const char* outputPath, RunFiles& files, std::string_view reason, Output& diagnostics,
                          OutputKind kind, OnTerminal terminal)
{
    const std::string shown = printablePath(outputPath);
    const UntruncatedFile opened =
        openUntruncated(outputPath, kind == OutputKind::text ? WrittenAs::text : WrittenAs::bytes);
    FileHandle file{opened.stream};
    if (!file) {
        print<"Could not open output file '%s': %s\n">(diagnostics, std::string_view(shown),
                                                       std::string_view(whyNotOpened(outputPath, errno)));
        return nullptr;
    }
    const FileLook look = lookAt(file.get());
    const std::string refusal =
        refusalOf(file.get(), look, outputPath, opened.readable, oneOfTheImages(files, look), files, terminal);
    if (!refusal.empty()) {
        print<"Could not open output file '%s': %s\n">(diagnostics, std::string_view(shown), std::string_view(refusal));
        return nullptr;
    }
    files.writes(look, reason);
    return file;
}

bool startWriting(std::FILE* file, const char* outputPath, Output& diagnostics)
{
    if (truncateOpened(file))
        return true;
    print<"Could not write output file '%s': %s\n">(diagnostics, std::string_view(printablePath(outputPath)),
                                                    std::string_view(std::generic_category().message(errno)));
    return false;
}

bool standardStreamsWritable(RunFiles& files, StandardOutputUse standardOutputUse, std::FILE* standardOutput,
                             std::FILE* standardError, Output& diagnostics)
{
    const bool outputWritten = standardOutputUse == StandardOutputUse::written;
    const FileLook errorLook = lookAt(standardError);
    const FileLook outputLook = outputWritten ? lookAt(standardOutput) : FileLook{};
    // The images of a check are looked at once for both streams.
    std::vector<FileIdentity> regular;
    for (const FileLook* look : {&errorLook, &outputLook})
        if (look->kind == FileKind::regular && look->identity)
            regular.push_back(*look->identity);
    const std::vector<bool> images = regular.empty() ? std::vector<bool>() : files.imagesAmong(regular);
    const auto isImage = [&](const FileLook& look) {
        for (std::size_t index = 0; index < regular.size(); ++index)
            if (look.kind == FileKind::regular && look.identity == regular[index] && images[index])
                return true;
        return false;
    };
    // When standard error must not be written, no word can be said there.
    if (!refusalOf(standardError, errorLook, nameOf(standardError), true, isImage(errorLook), files,
                   OnTerminal::allowed)
             .empty())
        return false;
    if (outputWritten) {
        const std::string refusal = refusalOf(standardOutput, outputLook, nameOf(standardOutput), true,
                                              isImage(outputLook), files, OnTerminal::allowed);
        if (!refusal.empty()) {
            print<"Could not write to standard output: %s\n">(diagnostics, std::string_view(refusal));
            return false;
        }
        files.writes(outputLook, "it is also standard output");
    }
    files.writes(errorLook, "it is also standard error");
    return true;
}

}  // namespace disklens
