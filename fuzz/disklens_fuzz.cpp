// Lists an in-memory image twice with the options chosen by the first input
// byte (bit 0 -d, bit 1 -i, bit 2 -n) and aborts when the listing breaks a
// promise: raw bytes from the file, a missing final line end, or a second run
// that differs from the first. It also dumps the image's bytes with both hex
// dump writers, at an offset taken from them, and aborts when they differ.
#include "checks/listing_checks.h"
#include "common/byte_order.h"
#include "driver/driver.h"
#include "trackdata/hex_lines.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

struct Run {
    std::string text;
    std::string diagnostics;
};

Run listOnce(std::span<const std::uint8_t> image, disklens::RunOptions options)
{
    Run run;
    // A small buffer, so that flushing in the middle of lines is exercised too.
    disklens::Output text = disklens::memoryOutput(run.text, 1024);
    disklens::Output diagnostics = disklens::memoryOutput(run.diagnostics, 1024);
    disklens::Listing listing{text, diagnostics, options, {}};
    disklens::ImageInput input = disklens::memoryInput(image);
    disklens::runListing(input, listing);
    disklens::flushOutput(text);
    disklens::flushOutput(diagnostics);
    return run;
}

std::string hexDumped(disklens::HexLineWriter writer, std::span<const std::uint8_t> bytes, std::uint32_t offset)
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
    const disklens::RunOptions options{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const std::span<const std::uint8_t> image(data + 1, size - 1);

    const Run first = listOnce(image, options);
    if (const std::string problem = vqdbuild::listingProblem(first.text); !problem.empty())
        fail("listing", problem);
    if (const std::string problem = vqdbuild::diagnosticsProblem(first.diagnostics); !problem.empty())
        fail("diagnostics", problem);
    const Run second = listOnce(image, options);
    if (second.text != first.text || second.diagnostics != first.diagnostics)
        fail("second run", "listed the same bytes differently");

    // Any offset, so that the column's lengths, negative values and wrap are reached too.
    const std::uint32_t offset = image.size() >= 4 ? disklens::loadBigEndian32(image.data()) : 0;
    if (hexDumped(disklens::HexLineWriter::portable, image, offset) !=
        hexDumped(disklens::HexLineWriter::ssse3, image, offset))
        fail("hex dump", "the two writers disagree");
    return 0;
}
