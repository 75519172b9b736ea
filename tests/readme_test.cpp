// The README shows excerpts of real listings; they must stay what the tool
// prints. A marker names the command, and the exit status when it is not 0:
// <!-- excerpt of: disklens ARGUMENTS; status N -->
#include "listing_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

TEST(Readme, ExcerptsAreWhatTheToolPrints)
{
    const std::string readme = readFile("README.md");
    const std::string marker = "excerpt of: disklens ";
    int excerpts = 0;
    for (std::size_t markerAt = readme.find(marker); markerAt != std::string::npos;
         markerAt = readme.find(marker, markerAt + 1), ++excerpts) {
        const std::size_t commandEnd = readme.find(" -->", markerAt);
        std::string words = readme.substr(markerAt + marker.size(), commandEnd - markerAt - marker.size());
        int status = 0;
        if (const std::size_t statusAt = words.find("; status "); statusAt != std::string::npos) {
            status = std::stoi(words.substr(statusAt + 9));
            words.erase(statusAt);
        }
        std::istringstream command(words);
        std::vector<std::string> arguments;
        for (std::string argument; command >> argument;)
            arguments.push_back(argument);

        const std::size_t blockStart = readme.find("```\n", commandEnd) + 4;
        const std::size_t blockEnd = readme.find("```\n", blockStart);
        std::string excerpt = readme.substr(blockStart, blockEnd - blockStart);
#ifdef _WIN32
        // A folder's walk names the files it finds with Windows' own separator.
        if (arguments.front() == "--check")
            for (std::size_t at = excerpt.find("examples/"); at != std::string::npos;
                 at = excerpt.find("examples/", at))
                excerpt[at + 8] = '\\';
#endif
        SCOPED_TRACE(readme.substr(markerAt, commandEnd - markerAt));
        ASSERT_GT(excerpt.size(), 200u);

        const CommandResult result = runTool(arguments);
        ASSERT_EQ(result.status, status);
        EXPECT_NE(result.standardOutput.find(excerpt), std::string::npos) << excerpt;
    }
    EXPECT_GE(excerpts, 2);
}

}  // namespace
}  // namespace disklens::testing
