// No file but text is ever written over, whatever it is named: every mode
// that writes a file, and standard output and standard error appended to,
// over copies of damaged images of the sweeps and of raw dumps of disks,
// named as backups, dumps and images, through the built executable. What
// the tool writes itself is text, and is written over as before.
#include "child_process.h"
#include "listing_capture.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "examples/example_images.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

class OverwriteSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-overwrite");
        input = pathOf("input.vqd");
        const std::vector<ExampleImage> examples = exampleImages();
        writeFile(input, examples.front().bytes);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string pathOf(const std::string& name) const
    {
        return utf8Path(directory) + static_cast<char>(std::filesystem::path::preferred_separator) + name;
    }

    std::filesystem::path directory;
    std::string input;
};

struct Writer {
    const char* name;
    // The arguments, given the path of the file the command would write.
    std::vector<std::string> (*arguments)(const std::string& input, const std::string& output);
    enum { namedFile, standardOutput, standardError } into;
};

const Writer writers[] = {
    {"the listing",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"-d", "-i", in, out};
     },
     Writer::namedFile},
    {"the JSON listing",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"--json", "-d", "-i", in, out};
     },
     Writer::namedFile},
    {"the track table",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"--tracks", in, out};
     },
     Writer::namedFile},
    {"the map",
     [](const std::string& in, const std::string& out) -> std::vector<std::string> {
         return {"--map", out, in};
     },
     Writer::namedFile},
    {"the listing >>",
     [](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"-d", "-i", in};
     },
     Writer::standardOutput},
    {"a check >>",
     [](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--check", in};
     },
     Writer::standardOutput},
    {"the listing 2>>",
     [](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"-d", "-i", in};
     },
     Writer::standardError},
    {"a comparison 2>>",
     [](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--diff", in, in};
     },
     Writer::standardError},
};

CommandResult runWriter(const Writer& writer, const std::string& input, const std::string& output)
{
    ChildSetup setup;
    if (writer.into == Writer::standardOutput)
        setup.standardOutputPath = output;
    if (writer.into == Writer::standardError)
        setup.standardErrorPath = output;
    return runExecutable(writer.arguments(input, output), setup);
}

// Damaged copies of an image, as the sweeps make them: cuts and single-bit
// changes spread over the whole file, and blank disks dumped raw.
std::vector<Bytes> damagedCopies()
{
    const Bytes image = exampleImages().back().bytes;
    std::vector<Bytes> copies;
    std::mt19937 random(1);
    // From a whole record id on: a cut shorter than one ("ZOL") is three letters, a note like any other.
    for (std::size_t length = 4; length < image.size(); length += 37)
        copies.emplace_back(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
    for (std::size_t position = 0; position < image.size(); position += 41) {
        Bytes changed = image;
        changed[position] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        copies.push_back(changed);
    }
    for (const std::uint8_t filler : {0x00, 0xE5, 0xFF})
        copies.emplace_back(std::size_t{4096}, filler);
    return copies;
}

// A copy whose first bytes still name a record kind is refused as an image;
// any other, as no text.
std::string refusalOf(const Bytes& copy)
{
    const std::string start(copy.begin(),
                            copy.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, copy.size())));
    for (const char* kind : {"ZOLT", "INFO", "IMGE", "DATA", "CTEI", "CTEX"})
        if (start == kind)
            return "it is a disk image";
    return "it is not a text file (it may be a disk image)";
}

std::string outputFileRefused(const std::string& output, const std::string& refusal)
{
    return systemLineEnds("Could not open output file '" + output + "': " + refusal + "\n");
}

TEST_F(OverwriteSweep, NoDamagedImageIsWrittenOverUnderAnyName)
{
    for (const Bytes& copy : damagedCopies()) {
        const std::string refusal = refusalOf(copy);
        const std::string standardOutputRefused =
            systemLineEnds("Could not write to standard output: " + refusal + "\n");
        for (const char* name : {"disk.bak", "disk.img", "disk.bin", "disk"}) {
            const std::string output = pathOf(name);
            const std::string fileRefused = outputFileRefused(output, refusal);
            for (const Writer& writer : writers) {
                SCOPED_TRACE(std::string(writer.name) + " over " + name + " of " + std::to_string(copy.size()) +
                             " bytes");
                writeFile(output, copy);
                const CommandResult result = runWriter(writer, input, output);
                ASSERT_EQ(result.status, 2);
                ASSERT_EQ(readFile(output), std::string(copy.begin(), copy.end()));
                if (writer.into == Writer::namedFile)
                    ASSERT_EQ(result.standardError, fileRefused);
                else if (writer.into == Writer::standardOutput)
                    ASSERT_EQ(result.standardError, standardOutputRefused);
                else
                    ASSERT_EQ(result.standardOutput, "");
            }
        }
    }
}

// Every error that ends a run before it begins keeps its status when
// standard error is a file that must not be written, and says nothing there.
struct UsageError {
    std::vector<std::string> (*arguments)(const std::string& input, const std::string& missing);
    int status;
};

const UsageError usageErrors[] = {
    {[](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {in, "-d"};
     },
     1},
    {[](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--chek", in};
     },
     1},
    {[](const std::string&, const std::string&) -> std::vector<std::string> { return {}; }, 1},
    {[](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--tracks", in, "-d"};
     },
     1},
    {[](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--check", "--jobs", "1", "--jobs", "2", in};
     },
     1},
    {[](const std::string& in, const std::string&) -> std::vector<std::string> {
         return {"--diff", in};
     },
     2},
    {[](const std::string&, const std::string& missing) -> std::vector<std::string> { return {missing}; }, 2},
    {[](const std::string&, const std::string& missing) -> std::vector<std::string> {
         return {"--check", "--files-from", missing};
     },
     2},
    {[](const std::string& in, const std::string& missing) -> std::vector<std::string> {
         return {"--check", "--against", missing, in};
     },
     2},
    {[](const std::string& in, const std::string& missing) -> std::vector<std::string> {
         return {"--report", in + ".html", missing};
     },
     2},
};

TEST_F(OverwriteSweep, NoUsageErrorIsWrittenIntoAKeptFile)
{
    const std::string missing = pathOf("missing");
    for (const Bytes& copy : damagedCopies()) {
        for (const char* name : {"disk.bak", "disk"}) {
            const std::string kept = pathOf(name);
            for (const UsageError& error : usageErrors) {
                const std::vector<std::string> arguments = error.arguments(input, missing);
                SCOPED_TRACE(callOf(arguments) + " 2>> " + name + " of " + std::to_string(copy.size()) + " bytes");
                writeFile(kept, copy);
                const CommandResult result = runExecutable(arguments, {.standardErrorPath = kept});
                ASSERT_EQ(result.status, error.status);
                ASSERT_EQ(readFile(kept), std::string(copy.begin(), copy.end()));
                ASSERT_EQ(result.standardOutput, "");
            }
        }
    }
}

TEST_F(OverwriteSweep, WhatTheToolWroteIsWrittenOverAsBefore)
{
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const std::string output = pathOf("output");
        writeFile(output, {});
        const CommandResult first = runWriter(writer, input, output);
        ASSERT_EQ(first.status, writer.into == Writer::standardError ? first.status : 0);
        const std::string written = readFile(output);
        // Its own output, an empty file and a line of text are all text.
        for (const std::string& before : {written, std::string(), std::string("notes\n")}) {
            writeFile(output, Bytes(before.begin(), before.end()));
            const CommandResult again = runWriter(writer, input, output);
            EXPECT_EQ(again.status, first.status);
            const std::string after = readFile(output);
            if (writer.into == Writer::namedFile)
                EXPECT_EQ(after, written);
            else
                EXPECT_EQ(after, before + written);
        }
    }
}

}  // namespace
}  // namespace disklens::testing
