// The README shows an excerpt of a real listing; it must stay what the tool prints.
#include "listing_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

TEST(Readme, ListingExcerptIsWhatTheToolPrints)
{
    const std::string readme = readFile("README.md");
    const std::string marker = "<!-- excerpt of: disklens ";
    const std::size_t markerAt = readme.find(marker);
    ASSERT_NE(markerAt, std::string::npos);
    const std::size_t commandEnd = readme.find(" -->", markerAt);
    std::istringstream command(readme.substr(markerAt + marker.size(), commandEnd - markerAt - marker.size()));
    std::vector<std::string> arguments;
    for (std::string argument; command >> argument;)
        arguments.push_back(argument);

    const std::size_t blockStart = readme.find("```\n", commandEnd) + 4;
    const std::size_t blockEnd = readme.find("```\n", blockStart);
    const std::string excerpt = readme.substr(blockStart, blockEnd - blockStart);
    ASSERT_GT(excerpt.size(), 200u);

    const CommandResult result = runTool(arguments);
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.standardOutput.find(excerpt), std::string::npos) << excerpt;
}

}  // namespace
}  // namespace disklens::testing
