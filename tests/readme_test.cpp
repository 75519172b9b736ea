// The README shows excerpts of real listings; they must stay what the tool
// prints. A marker names the command, and the exit status when it is not 0:
// <!-- excerpt of: disklens ARGUMENTS; status N -->
// Its recipes for digests and the nightly check run as they stand, on collections of their own.
#include "listing_capture.h"

#include "common/crc32.h"
#include "examples/example_images.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

#ifndef _WIN32
// The manifest verifies with sha256sum -c, a name of Latin-1 bytes, a line
// end and a backslash included, and the images of one content are found
// together: a copy, and the same disk under another user id.
TEST(Readme, DigestRecipesMakeAManifestAndFindTheSameDisks)
{
    if (std::system("command -v jq >/dev/null && command -v sha256sum >/dev/null") != 0)
        GTEST_SKIP() << "the recipes need jq and sha256sum";
    const std::string readme = readFile("README.md");
    const std::size_t marker = readme.find("<!-- digest recipes:");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t blockStart = readme.find("```sh\n", marker) + 6;
    std::vector<std::string> recipes;
    std::istringstream block(readme.substr(blockStart, readme.find("```\n", blockStart) - blockStart));
    for (std::string line; std::getline(block, line);)
        if (!line.starts_with("#"))
            recipes.push_back(line);
    ASSERT_EQ(recipes.size(), 2u);

    const std::filesystem::path directory = scratchDirectory("disklens-recipes");
    const std::string disks = utf8Path(directory / "disks");
    std::filesystem::create_directory(disks);
    const vqdbuild::Bytes hvl = vqdbuild::exampleImages().at(0).bytes;
    vqdbuild::Bytes restamped = hvl;
    // INFO's UserId, the 18th word of its body, and the record's checksum again.
    constexpr std::size_t info = 12;
    restamped[info + 12 + std::size_t{4} * 17 + 3] ^= 1;
    std::fill_n(restamped.begin() + info + 8, 4, std::uint8_t{0});
    const std::uint32_t crc = crc32Update(std::span(restamped).subspan(info, 96), 0);
    for (std::size_t index = 0; index < 4; ++index)
        restamped[info + 8 + index] = static_cast<std::uint8_t>(crc >> (24 - 8 * index));
    writeFile(disks + "/a.vqd", hvl);
    writeFile(disks + "/b \xe9\n\\.vqd", vqdbuild::exampleImages().at(1).bytes);
    writeFile(disks + "/c.vqd", hvl);
    writeFile(disks + "/d.vqd", restamped);

    std::vector<std::string> outputs;
    for (std::string recipe : recipes) {
        recipe.replace(recipe.find("disklens "), 9, std::string(DISKLENS_EXECUTABLE) + " ");
        recipe.replace(recipe.find("/archive/disks"), 14, "disks");
        const std::string script = utf8Path(directory / "recipe.sh");
        const std::string output = utf8Path(directory / "output");
        writeFile(script, vqdbuild::text("set -e -o pipefail\n" + recipe + "\n"));
        SCOPED_TRACE(recipe);
        ASSERT_EQ(std::system(("cd '" + utf8Path(directory) + "' && bash recipe.sh > output").c_str()), 0);
        outputs.push_back(readFile(output));
    }
    EXPECT_EQ(std::system(("cd '" + utf8Path(directory) + "' && sha256sum --quiet --strict -c disks.sha256").c_str()),
              0);
    const std::string manifest = readFile(utf8Path(directory / "disks.sha256"));
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 4) << manifest;
    EXPECT_EQ(outputs[1], "disks/a.vqd\tdisks/c.vqd\tdisks/d.vqd\n");
    std::filesystem::remove_all(directory);
}

// The nightly recipe as it stands: the first night's report, then a night
// after an image was removed, one renamed and one added, whose changes the
// recipe lists and whose report it keeps for the next night, which finds
// nothing changed.
TEST(Readme, TheNightlyRecipeSaysWhatChangedAndKeepsTheReport)
{
    if (std::system("command -v jq >/dev/null") != 0)
        GTEST_SKIP() << "the recipe needs jq";
    const std::string readme = readFile("README.md");
    const std::size_t marker = readme.find("<!-- nightly recipe:");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t blockStart = readme.find("```sh\n", marker) + 6;
    std::vector<std::string> lines;
    std::istringstream block(readme.substr(blockStart, readme.find("```\n", blockStart) - blockStart));
    for (std::string line; std::getline(block, line);) {
        if (line.starts_with("#"))
            continue;
        if (const std::size_t at = line.find("disklens "); at != std::string::npos)
            line.replace(at, 9, std::string(DISKLENS_EXECUTABLE) + " ");
        if (const std::size_t at = line.find("/archive/disks"); at != std::string::npos)
            line.replace(at, 14, "disks");
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    const std::filesystem::path directory = scratchDirectory("disklens-nightly");
    const std::string disks = utf8Path(directory / "disks");
    std::filesystem::create_directory(disks);
    writeFile(disks + "/a.vqd", vqdbuild::exampleImages().at(0).bytes);
    writeFile(disks + "/b.vqd", vqdbuild::exampleImages().at(1).bytes);
    const auto run = [&](const std::string& recipe) {
        writeFile(utf8Path(directory / "night.sh"), vqdbuild::text("set -e -o pipefail\n" + recipe + "\n"));
        EXPECT_EQ(std::system(("cd '" + utf8Path(directory) + "' && bash night.sh > output").c_str()), 0) << recipe;
        return readFile(utf8Path(directory / "output"));
    };
    const std::string night = lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4];
    EXPECT_EQ(run(lines[0]), "");
    std::filesystem::remove(disks + "/a.vqd");
    std::filesystem::rename(disks + "/b.vqd", disks + "/renamed.vqd");
    vqdbuild::Bytes padded = vqdbuild::exampleImages().at(0).bytes;
    padded.resize(padded.size() + 4096, 0);  // the removed one's disk, in another file: new
    writeFile(disks + "/new.vqd", padded);
    EXPECT_EQ(run(night), "new\tdisks/new.vqd\nmoved\tdisks/renamed.vqd\ngone\tdisks/a.vqd\n");
    EXPECT_FALSE(std::filesystem::exists(directory / "today.jsonl"));
    EXPECT_NE(readFile(utf8Path(directory / "last.jsonl")).find("\"since_earlier\":"), std::string::npos);
    EXPECT_EQ(run(night), "");
    std::filesystem::remove_all(directory);
}

// The profile workflow as it stands: a profile made of a good disk, and a
// delivery checked against it, one image of another kind of disk among them.
TEST(Readme, TheProfileWorkflowNamesTheImagesThatAreNotWhatWasOrdered)
{
    const std::string readme = readFile("README.md");
    const std::size_t marker = readme.find("<!-- profile workflow:");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t blockStart = readme.find("```sh\n", marker) + 6;
    std::string recipe;
    std::istringstream block(readme.substr(blockStart, readme.find("```\n", blockStart) - blockStart));
    for (std::string line; std::getline(block, line);) {
        if (line.starts_with("#"))
            continue;
        line.replace(line.find("disklens "), 9, std::string(DISKLENS_EXECUTABLE) + " ");
        for (const std::string_view folder : {"/archive/good.vqd", "/archive/delivery"})
            if (const std::size_t at = line.find(folder); at != std::string::npos)
                line.replace(at, 9, "");
        recipe += line + "\n";
    }
    const std::filesystem::path directory = scratchDirectory("disklens-profiles");
    std::filesystem::create_directory(directory / "delivery");
    const auto& examples = vqdbuild::exampleImages();
    writeFile(utf8Path(directory / "good.vqd"), examples.at(0).bytes);
    writeFile(utf8Path(directory / "delivery" / "first.vqd"), examples.at(0).bytes);
    writeFile(utf8Path(directory / "delivery" / "other.vqd"), examples.at(1).bytes);
    writeFile(utf8Path(directory / "workflow.sh"), vqdbuild::text(recipe));
    ASSERT_EQ(std::system(("cd '" + utf8Path(directory) + "' && bash workflow.sh > output").c_str()), 0) << recipe;
    const std::string output = readFile(utf8Path(directory / "output"));
    EXPECT_NE(output.find("other.vqd"), std::string::npos) << output;
    EXPECT_NE(output.find("profile Amiga DD delivery: 1 passed, 1 broken, 0 not judged"), std::string::npos) << output;
    EXPECT_NE(output.find("status 6"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(directory / "delivery.html"));
    std::filesystem::remove_all(directory);
}
#endif

}  // namespace
}  // namespace disklens::testing
