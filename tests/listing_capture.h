// Runs the listing on images built in memory and captures what it writes.
#pragma once

#include "builder/image_builder.h"
#include "child_process.h"
#include "common/common.h"
#include "listeners/text/text_listing.h"
#include "test_files.h"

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

// The whole tool in this process, as `disklens arguments...` would run it,
// with its standard streams in temporary files (binary: on Windows a
// process's own standard streams are text streams, see runExecutable).
CommandResult runTool(const std::vector<std::string>& arguments);

// `disklens 'a' 'b'`, for a test's trace.
std::string callOf(const std::vector<std::string>& arguments);
// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace disklens::testing
