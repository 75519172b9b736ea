// Runs the listing on images built in memory and captures what it writes.
#pragma once

#include "builder/image_builder.h"
#include "common/common.h"
#include "listeners/text_listing.h"

#include <string>
#include <vector>

namespace disklens::testing {

// A text listing whose two streams are kept in memory, and the run that feeds it.
class ListingCapture {
public:
    explicit ListingCapture(RunOptions options = {});
    ListingCapture(const ListingCapture&) = delete;
    ListingCapture& operator=(const ListingCapture&) = delete;

    Run& run() { return run_; }
    std::string text();
    std::string diagnostics();

private:
    std::string text_;
    std::string diagnostics_;
    Output textOutput_;
    Output diagnosticsOutput_;
    TextListing listing_;
    Run run_;
};

struct ListingResult {
    std::string text;
    std::string diagnostics;
};

// The text listing of `image` named `path`, banner included.
ListingResult listImageNamed(const vqdbuild::Bytes& image, RunOptions options, std::string_view path);
// The text listing of `image`, without the banner.
ListingResult listImage(const vqdbuild::Bytes& image, RunOptions options = {});

RunOptions optionsFrom(const std::string& letters);

struct CommandResult {
    int status;
    std::string standardOutput;
    std::string standardError;
    long peakResidentKiB = 0;  // of the child process, for runExecutable
};

// The whole tool in this process, as `disklens arguments...` would run it.
CommandResult runTool(const std::vector<std::string>& arguments);

// Where the child's standard streams go, beyond temporary files.
struct ChildSetup {
    std::string standardOutputPath{};    // opened for appending, when set
    int standardOutputDescriptor = -1;   // when set: the child writes here, and its output is not captured
    int standardErrorDescriptor = -1;    // when set: the child's errors go here, and are not captured
    bool standardErrorToOutput = false;  // 2>&1
    bool ignoreSigpipe = false;          // as many supervisors and language runtimes start programs
};

// The built executable in a child process; a status of -1 means it did not exit normally.
CommandResult runExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup = {});

// The same, in two steps: the child runs while the caller feeds or drains it.
struct Child {
    int pid;
    std::FILE* standardOutput;
    std::FILE* standardError;
};
Child startExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup = {});
CommandResult waitFor(Child child);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const vqdbuild::Bytes& bytes);

}  // namespace disklens::testing
