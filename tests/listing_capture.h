// Runs the listing on images built in memory and captures what it writes.
#pragma once

#include "builder/image_builder.h"
#include "common/common.h"

#include <string>
#include <vector>

namespace disklens::testing {

// A listing whose two streams are kept in memory.
class ListingCapture {
public:
    explicit ListingCapture(RunOptions options = {});
    ListingCapture(const ListingCapture&) = delete;
    ListingCapture& operator=(const ListingCapture&) = delete;

    Listing& listing() { return listing_; }
    std::string text();
    std::string diagnostics();

private:
    std::string text_;
    std::string diagnostics_;
    Output textOutput_;
    Output diagnosticsOutput_;
    Listing listing_;
};

struct ListingResult {
    std::string text;
    std::string diagnostics;
};

// The record loop over `image`, without the banner.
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

// The built executable in a child process; a status of -1 means it did not exit normally.
CommandResult runExecutable(const std::vector<std::string>& arguments);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const vqdbuild::Bytes& bytes);

}  // namespace disklens::testing
