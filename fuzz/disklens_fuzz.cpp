// Lists an in-memory image twice as text and once as JSON, under the options
// and the path its input gives, and aborts when a listing breaks a promise: a
// raw byte from the file or a control byte from the path, a missing final
// line end, a second run that differs from the first, a JSON line that a real
// parser rejects, or JSON objects that do not match the text listing's items
// and problem lines. It also judges the image as a collection check does and
// aborts when the verdict is not the one its listings call for; draws its
// track table and its map and aborts when the table is not as clean as a
// listing, the map holds a byte outside printable ASCII or lacks its end, or
// the map does not say the image is damaged when the check does; and dumps
// the image's bytes with both hex dump writers, at an offset taken from them,
// and aborts when they differ.
#include "checks/fuzz_input.h"
#include "checks/listing_checks.h"
#include "common/byte_order.h"
#include "driver/driver.h"
#include "listeners/json/json_listing.h"
#include "listeners/model/disk_model.h"
#include "listeners/pictures/svg_map.h"
#include "listeners/pictures/track_table.h"
#include "listeners/text/hex_dump.h"
#include "listeners/text/text_listing.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

struct Listed {
    std::string text;
    std::string diagnostics;
};

Listed listOnce(const vqdbuild::FuzzInput& input)
{
    Listed listed;
    // A small buffer, so that flushing in the middle of lines is exercised too.
    disklens::Output text = disklens::memoryOutput(listed.text, 1024);
    disklens::Output diagnostics = disklens::memoryOutput(listed.diagnostics, 1024);
    disklens::TextListing listing(text, diagnostics, input.options);
    disklens::ImageInput image = disklens::memoryInput(input.image);
    disklens::runListing(image, input.path, listing);
    disklens::flushOutput(text);
    disklens::flushOutput(diagnostics);
    return listed;
}

std::string verdictOf(std::span<const std::uint8_t> bytes)
{
    disklens::DiskModel listener;
    disklens::ImageInput image = disklens::memoryInput(bytes);
    disklens::runListing(image, "image.vqd", listener);
    return disklens::wordOf(listener.disk().verdict.verdict);
}

// Empty when the image's pictures keep their promises; otherwise what is wrong.
std::string picturesProblem(const vqdbuild::FuzzInput& input, const std::string& verdict)
{
    disklens::DiskModel map;
    disklens::ImageInput image = disklens::memoryInput(input.image);
    disklens::runListing(image, input.path, map);
    std::string table;
    std::string svg;
    disklens::Output tableOut = disklens::memoryOutput(table, 1024);
    disklens::Output svgOut = disklens::memoryOutput(svg, 1024);
    disklens::writeTrackTable(tableOut, map.disk());
    disklens::writeSvgMap(svgOut, map.disk());
    disklens::flushOutput(tableOut);
    disklens::flushOutput(svgOut);
    if (std::string problem = vqdbuild::listingProblem(table); !problem.empty())
        return "table: " + problem;
    for (std::size_t index = 0; index < svg.size(); ++index)
        if (svg[index] != '\n' && (svg[index] < 0x20 || svg[index] > 0x7E))
            return "map: a byte outside printable ASCII at " + std::to_string(index);
    if (svg.size() < 7 || svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
        return "map: no end";
    if ((verdict == "DAMAGED" || verdict == "UNREADABLE") && !map.disk().damaged())
        return "map: the check says " + verdict + ", the map does not say the image is damaged";
    return {};
}

std::string jsonListed(const vqdbuild::FuzzInput& input)
{
    std::string json;
    disklens::Output out = disklens::memoryOutput(json, 1024);
    disklens::JsonListing listing(out, input.options);
    disklens::ImageInput image = disklens::memoryInput(input.image);
    disklens::runListing(image, input.path, listing);
    disklens::flushOutput(out);
    return json;
}

// Parses every line; returns how many problem objects there are.
std::size_t problemObjects(const std::string& json)
{
    std::size_t problems = 0;
    for (std::size_t start = 0; start < json.size();) {
        const std::size_t end = json.find('\n', start);
        const nlohmann::json object = nlohmann::json::parse(json.begin() + static_cast<std::ptrdiff_t>(start),
                                                            json.begin() + static_cast<std::ptrdiff_t>(end));
        problems += object.at("type") == "problem" ? 1 : 0;
        start = end + 1;
    }
    return problems;
}

std::string hexDumped(disklens::HexLineWriter writer, std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    std::string text;
    disklens::Output out = disklens::memoryOutput(text, 1024);
    disklens::hexDumpWith(writer, out, bytes, offset);
    disklens::flushOutput(out);
    return text;
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "disklens_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});

    const Listed first = listOnce(input);
    if (const std::string problem = vqdbuild::listingProblem(first.text); !problem.empty())
        fail("listing", problem);
    if (const std::string problem = vqdbuild::diagnosticsProblem(first.diagnostics); !problem.empty())
        fail("diagnostics", problem);
    const Listed second = listOnce(input);
    if (second.text != first.text || second.diagnostics != first.diagnostics)
        fail("second run", "listed the same bytes differently");

    const std::string json = jsonListed(input);
    if (const std::string problem = vqdbuild::jsonLinesProblem(json); !problem.empty())
        fail("json", problem);
    std::size_t problems = 0;
    try {
        problems = problemObjects(json);
    } catch (const nlohmann::json::exception& error) {
        fail("json", error.what());
    }
    if (problems != vqdbuild::countProblemLines(first.text))
        fail("json", "not as many problem objects as problem lines");
    if (vqdbuild::jsonListingItems(json) != vqdbuild::textListingItems(first.text))
        fail("json", "the objects are not the text listing's items");

    // A check reads every image as -d -i do.
    const vqdbuild::FuzzInput checked{{true, true, false}, "image.vqd", input.image};
    const std::string verdict = verdictOf(input.image);
    if (const std::string problem =
            vqdbuild::verdictProblem(input.image, listOnce(checked).text, jsonListed(checked), verdict);
        !problem.empty())
        fail("verdict", problem);
    if (const std::string problem = picturesProblem(input, verdict); !problem.empty())
        fail("pictures", problem);

    // Any offset, so that every length of the offset column is reached too.
    const std::span<const std::uint8_t> image = input.image;
    const std::uint64_t offset = image.size() >= 8 ? std::uint64_t{disklens::loadBigEndian32(image.data())} << 32 |
                                                         disklens::loadBigEndian32(image.data() + 4)
                                                   : 0;
    if (hexDumped(disklens::HexLineWriter::portable, image, offset) !=
        hexDumped(disklens::HexLineWriter::ssse3, image, offset))
        fail("hex dump", "the two writers disagree");
    return 0;
}
