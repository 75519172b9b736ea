// Opening the files a mode writes, and checking the standard streams it
// writes, so that the tool never writes over or into an image, nor into a
// file the run reads or another of its outputs. Each is judged by the file
// that was opened, not by its name, which may lead elsewhere a moment later.
#pragma once

#include "common/output.h"
#include "driver/image_files.h"
#include "platform/file_identity.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {

enum class OutputKind {
    text,   // lines in the system's own form: on Windows, each ends in CRLF
    bytes,  // the same bytes on every system
};

// The files one run reads, which none of its outputs may be, and the
// outputs judged so far, which no later output may be.
class RunFiles {
public:
    // A file the run reads, named in a refusal by `reason` ("it is the input file").
    void reads(std::FILE* stream, std::string_view reason);
    void reads(const char* path, std::string_view reason);
    // Standard input read as "-": known only where it is a regular file.
    void readsStandardInput(std::FILE* stream, std::string_view reason);
    // The images of a check: `among` tells, for each file given, whether it
    // is one of them. Asked only for regular files, all at once.
    using Among = std::function<std::vector<bool>(std::span<const FileIdentity> files)>;
    void readsImages(Among among, std::string_view reason);
    // An output judged and kept: a later output that is this regular file is refused.
    void writes(const FileLook& look, std::string_view reason);

    // Why the regular files `files` may not be written: one of the images, for each.
    std::vector<bool> imagesAmong(std::span<const FileIdentity> files) const;
    const std::string& imagesReason() const { return imagesReason_; }
    // Why `look` may not be written as a file read or written already; empty when it may be.
    std::string claimOn(const FileLook& look) const;
    // Why the file `path` names now is one the run reads; empty when it is none. A
    // courtesy before the inputs are read: the output opened is judged again.
    std::string readClaimOn(const char* path) const;

private:
    struct Known {
        FileIdentity file;
        std::string reason;
    };
    std::vector<Known> read_;
    std::vector<Known> written_;
    Among images_;
    std::string imagesReason_;
};

// Whether a terminal may take the output: not the manifest, whose paths'
// bytes are written as they are.
enum class OnTerminal { allowed, refused };

// `outputPath` (UTF-8) opened for writing, created when missing, and judged
// by what the file opened is (see output_file.cpp): refused, with the
// message written to `diagnostics`, when it is a file the run reads or
// writes already, a device, or an existing file that must not be written
// over; then, and when it cannot be opened, nothing is returned. It is not
// yet truncated: startWriting does that once every output of the run is
// judged, so that an output refused leaves the others as they were.
// `reason` names it to the outputs judged after it ("it is also the manifest").
FileHandle openOutputFile(const char* outputPath, RunFiles& files, std::string_view reason, Output& diagnostics,
                          OutputKind kind, OnTerminal terminal = OnTerminal::allowed);

// Empties an output of openOutputFile for writing; false, with the message, when it cannot be.
bool startWriting(std::FILE* file, const char* outputPath, Output& diagnostics);

// False, with the message where one can be said, when a standard stream the
// mode writes may not be written: standard output when the output goes
// there, standard error (messages, alarms) always. Both are judged as an
// output is (appended to, never truncated), and kept in `files` as outputs;
// they may share one file with each other.
enum class StandardOutputUse { written, unused };

bool standardStreamsWritable(RunFiles& files, StandardOutputUse standardOutputUse, std::FILE* standardOutput,
                             std::FILE* standardError, Output& diagnostics);

}  // namespace disklens
