// What no command may do, whatever a user types or a file holds: write over
// an image, hold memory a file only claims, go on after its listing can no
// longer be written, wrap positions past 4 GiB, or let a file name drive the
// terminal. Run through the built executable, with real files.
#include "check_json.h"
#include "listing_capture.h"
#include "pipes.h"
#include "reference_crc.h"

#include "builder/image_builder.h"
#include "common/sha256.h"
#include "common/verdict_facts.h"
#include "examples/benchmark_image.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

const std::string zoltLine = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool builtWithAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool builtWithAddressSanitizer = false;
#endif

std::string bannerOf(const std::string& path)
{
    return "Quorvane Disklens V0.4 - Working on file " + path + "\n";
}

std::string asText(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

class Safety : public ::testing::Test {
protected:
    void SetUp() override { directory = scratchDirectory("disklens-safety"); }
    void TearDown() override { fs::remove_all(directory); }
    // The name's bytes as they are, even those that are not UTF-8.
    std::string pathOf(const std::string& name) const
    {
        return utf8Path(directory) + static_cast<char>(fs::path::preferred_separator) + name;
    }

    fs::path directory;
};

TEST_F(Safety, AnotherImageNamedAsTheOutputIsNeverTouched)
{
    const Bytes first = join({record("ZOLT", {}), record("CTEI", extensionInfoBody({1, 2}))});
    const Bytes second = join({record("INFO", infoBody({})), record("ZOLT", {})});
    Bytes damagedHeader = first;
    damagedHeader[1] = 'Y';  // ZYLT: no kind the tool knows
    const std::string a = pathOf("a.vqd");
    const std::string b = pathOf("b.vqd");
    writeFile(a, first);
    writeFile(b, second);
    writeFile(pathOf("listing.txt"), Bytes{'o', 'l', 'd'});
    // `disklens -d *.vqd` in a folder of images, the arguments swapped, and
    // images whose first header was hit: named as images, or beginning with
    // a kind the tool knows whatever their length says.
    struct Refused {
        std::vector<std::string> arguments;
        std::string output;
        Bytes kept;
        const char* reason = "it is a disk image";
    };
    const char* notText = "it is not a text file (it may be a disk image)";
    const Refused refused[] = {
        {{"-d", a, b}, b, second},
        {{"-d", pathOf("listing.txt"), a}, a, first},
        {{"-d", a, pathOf("damaged.vqd")}, pathOf("damaged.vqd"), damagedHeader},
        {{"--map", pathOf("damaged.vqd"), pathOf("b.svg")}, pathOf("damaged.vqd"), damagedHeader},
        {{"--tracks", a, pathOf("DAMAGED.VQD")}, pathOf("DAMAGED.VQD"), damagedHeader},
        {{a, pathOf("short-length.txt")}, pathOf("short-length.txt"), record("ZOLT", {}, {.length = 11})},
        {{a, pathOf("text.Vqd")}, pathOf("text.Vqd"), text("notes")},
        {{a, pathOf("unknown-kind.txt")}, pathOf("unknown-kind.txt"), record("ABCD", {}), notText},
        {{a, pathOf("blank-disk.img")}, pathOf("blank-disk.img"), Bytes(4096, 0xE5), notText},
    };
    writeFile(pathOf("b.svg"), first);
    for (const Refused& test : refused) {
        SCOPED_TRACE(test.output);
        writeFile(test.output, test.kept);
        const CommandResult result = runExecutable(test.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  systemLineEnds("Could not open output file '" + test.output + "': " + test.reason + "\n"));
        EXPECT_EQ(readFile(test.output), asText(test.kept));
    }

    // Text is written over as before: an old listing, an old picture, an
    // empty file, no file at all.
    const std::string listing = runExecutable({a}).standardOutput;
    ASSERT_TRUE(listing.starts_with(systemLineEnds(bannerOf(a) + zoltLine)));
    struct Case {
        const char* name;
        std::optional<Bytes> before;
    };
    const Case cases[] = {
        {"old-listing.txt", text("Quorvane Disklens V0.4 - Working on file x.vqd\n")},
        {"empty.txt", Bytes{}},
        {"empty.vqd", Bytes{}},
        {"old-picture.svg", text("<?xml version=\"1.0\"?>\n<svg></svg>\n")},
        {"missing.txt", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string output = pathOf(test.name);
        if (test.before)
            writeFile(output, *test.before);
        const CommandResult result = runExecutable({a, output});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(readFile(output), listing);
    }
    // The input named as its own output keeps its own message, checked first.
    const CommandResult itself = runExecutable({a, a});
    EXPECT_EQ(itself.standardError, systemLineEnds("Could not open output file '" + a + "': it is the input file\n"));
    EXPECT_EQ(readFile(a), asText(first));
}

TEST_F(Safety, StandardStreamsThatAreTheImageItself)
{
    const std::string listed = readFile("examples/hvl-floppy.vqd");  // its fuzzy element raises an alarm
    const std::string path = pathOf("a.vqd");
    const std::string other = pathOf("b.vqd");
    writeFile(other, record("ZOLT", {}));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        ChildSetup setup;
        std::string standardError;
    };
    const Case cases[] = {
        {"disklens -d -i a.vqd >> a.vqd",
         {"-d", "-i", path},
         {.standardOutputPath = path},
         "Could not write to standard output: it is the input file\n"},
        // No word can be said on a standard error that is the image.
        {"disklens -d -i a.vqd 2>> a.vqd", {"-d", "-i", path}, {.standardErrorPath = path}, ""},
        {"disklens --check folder >> folder/a.vqd",
         {"--check", directory.string()},
         {.standardOutputPath = path},
         "Could not write to standard output: it is one of the images\n"},
        {"disklens --check b.vqd a.vqd 2>> a.vqd", {"--check", other, path}, {.standardErrorPath = path}, ""},
        // Another image: by its first bytes, or by its name when they were hit.
        {"disklens -d -i b.vqd >> a.vqd",
         {"-d", "-i", other},
         {.standardOutputPath = path},
         "Could not write to standard output: it is a disk image\n"},
        {"disklens -d -i b.vqd 2>> a.vqd", {"-d", "-i", other}, {.standardErrorPath = path}, ""},
        {"disklens --check b.vqd >> a.vqd",
         {"--check", other},
         {.standardOutputPath = path},
         "Could not write to standard output: it is a disk image\n"},
        {"disklens --tracks b.vqd >> a.vqd",
         {"--tracks", other},
         {.standardOutputPath = path},
         "Could not write to standard output: it is a disk image\n"},
        {"disklens --help >> a.vqd",
         {"--help"},
         {.standardOutputPath = path},
         "Could not write to standard output: it is a disk image\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeFile(path, Bytes(listed.begin(), listed.end()));
        const CommandResult result = runExecutable(test.arguments, test.setup);
        EXPECT_EQ(result.status, 2);
        if (test.setup.standardErrorPath.empty())
            EXPECT_EQ(result.standardError, systemLineEnds(test.standardError));
        else
            EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(readFile(path), listed);
    }

    // An image whose first header was hit is still known by its name.
    std::string damaged = listed;
    damaged[1] = 'Y';
    writeFile(path, Bytes(damaged.begin(), damaged.end()));
    const CommandResult result = runExecutable({"-d", "-i", other}, {.standardOutputPath = path});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, systemLineEnds("Could not write to standard output: it is a disk image\n"));
    EXPECT_EQ(readFile(path), damaged);
}

// Far more than any run of an endless input takes, under the sanitizers and
// Wine too: a reading without end fails its test instead of hanging it.
const ChildSetup timeLimited{.timeLimit = std::chrono::seconds(60)};

// /dev/zero and /dev/urandom have no end and no record header: the listing
// of zeros ends at its first zero id, and neither a check, with or without
// digests, nor a comparison reads either further than it takes to say that
// it is not an image (random bytes frame records of unknown kinds without end).
TEST_F(Safety, AnEndlessDeviceIsReadNoFurtherThanItsVerdictNeeds)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that reads zeros without end";
#else
    for (const char* options : {"-din", "--json"}) {
        const CommandResult result = runExecutable({options, "/dev/zero"}, timeLimited);
        EXPECT_EQ(result.status, 0) << options;
    }
    const std::string image = pathOf("image.vqd");
    writeFile(image, record("ZOLT", {}));
    const std::string notAnImage = "not a VQD image: it does not begin with a record header of a known kind";
    const auto checkedLines = [&](const std::string& device) {
        return "UNREADABLE " + device + " (" + notAnImage +
               ")\n1 image checked: 0 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n";
    };
    const auto notComparedLine = [&](const std::string& device) {
        return "Could not compare '" + device + "': " + notAnImage + "\n";
    };
    for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        const std::string checked = checkedLines(device);
        for (const bool digest : {false, true}) {
            std::vector<std::string> arguments{"--check", device};
            if (digest)
                arguments.insert(arguments.begin() + 1, "--digest");
            const CommandResult result = runExecutable(arguments, timeLimited);
            EXPECT_EQ(result.status, 4) << digest;
            EXPECT_EQ(result.standardOutput, checked);
        }
        const std::string notCompared = notComparedLine(device);
        for (const auto& [first, second] : {std::pair{device, image}, std::pair{image, device}}) {
            const CommandResult result = runExecutable({"--diff", first, second}, timeLimited);
            EXPECT_EQ(result.status, 2) << first;
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_EQ(result.standardError, notCompared);
        }
    }
#endif
}

// A stream is read until its writer closes it, but no further than 64 MiB
// past its last record: beyond that, no digests but a note, and --diff
// cannot compare it. Each is a named pipe fed from a sparse file.
TEST_F(Safety, AStreamIsReadAtMost64MiBPastItsLastRecord)
{
    const Bytes image = join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0, .MaxHead = 0})),
                              record("IMGE", imageBody({.DataID = 1}))});
    const std::string imagePath = pathOf("image.vqd");
    writeFile(imagePath, image);
    const std::string noEnd = "no end within 64 MiB after the last record";
    const std::string notCompared = "': " + noEnd + "\n";
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    struct Case {
        const char* name;
        Bytes tail;  // 1000 bytes after the last record
        std::uint64_t past;
        const char* verdict;
    };
    const Case cases[] = {
        {"zeros for 80 MiB", {}, 80 * mebibyte, "notes"},
        {"a nonzero byte, then zeros for 80 MiB", {1}, 80 * mebibyte, "damaged"},
        {"zeros for 1 MiB, which end within the limit", {}, mebibyte, "notes"},
    };
    std::string reports;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string source = pathOf("source");
        writeSparse(source, image, image.size() + 1000, test.tail, image.size() + test.past);
        const std::uint64_t size = fs::file_size(systemPath(source));
        const bool ends = test.past < 64 * mebibyte;
        // The tool with "PIPE" standing for a named pipe fed from the source; and the bytes it took.
        const auto runOnPipe = [&](std::vector<std::string> arguments) {
            NamedPipe pipe(utf8Path(directory));
            std::uint64_t fed = 0;
            std::thread feeder([&] { fed = pipe.feed(source); });
            std::replace(arguments.begin(), arguments.end(), std::string("PIPE"), pipe.path());
            const CommandResult result = runExecutable(arguments, timeLimited);
            feeder.join();
            return std::tuple{result, fed, pipe.path()};
        };

        const auto [check, checkFed, checked] = runOnPipe({"--check", "--digest", "--json", "PIPE"});
        const std::string& report = check.standardOutput;
        reports += report;
        EXPECT_EQ(check.status, std::string_view(test.verdict) == "damaged" ? 3 : 0);
        EXPECT_NE(report.find("\"verdict\":\"" + std::string(test.verdict) + "\""), std::string::npos) << report;
        EXPECT_EQ(report.find("{\"note\":\"no_end_found\",\"message\":\"" + noEnd + "\"") != std::string::npos, !ends)
            << report;
        if (ends) {
            EXPECT_EQ(checkFed, size);
            const std::string bytes = readFile(source);
            Sha256 hasher;
            hasher.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
            EXPECT_NE(report.find("\"sha256\":\"" + sha256Hex(hasher.finish()) + "\""), std::string::npos) << report;
        } else {
            EXPECT_GT(checkFed, 64 * mebibyte);
            EXPECT_LT(checkFed, size);
            EXPECT_EQ(report.find("content_digest"), std::string::npos) << report;
            EXPECT_EQ(report.find("sha256"), std::string::npos) << report;
        }

        const auto [diff, diffFed, compared] = runOnPipe({"--diff", imagePath, "PIPE"});
        EXPECT_EQ(diff.status, ends ? 0 : 2) << diff.standardOutput;
        EXPECT_EQ(diff.standardError,
                  ends ? "" : systemLineEnds(std::string("Could not compare '").append(compared).append(notCompared)));
        if (!ends) {
            EXPECT_LT(diffFed, size);
        }
    }
#ifndef _WIN32
    // python3 and its jsonschema module run on the build machine, not under Windows.
    const std::string reportFile = pathOf("report.jsonl");
    writeFile(reportFile, text(reports));
    const std::string validation = schemaValidationOf(reportFile);
    EXPECT_EQ(std::system(validation.c_str()), 0) << validation;
#endif
}

// Bytes made as a pipe takes them: `head`, then `tail` over and over, up to
// `total` bytes in all, which a reading without bound takes to the end.
class Repeating : public std::streambuf {
public:
    Repeating(Bytes head, Bytes tail, std::uint64_t total)
        : piece_(std::move(head)), tail_(std::move(tail)), left_(total)
    {}

protected:
    int_type underflow() override
    {
        if (gptr() != nullptr)
            piece_ = tail_;
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), left_));
        if (size == 0)
            return traits_type::eof();
        left_ -= size;
        char* bytes = reinterpret_cast<char*>(piece_.data());
        setg(bytes, bytes, bytes + size);
        return traits_type::to_int_type(*bytes);
    }

private:
    Bytes piece_;
    Bytes tail_;
    std::uint64_t left_;
};

// An image in a stream, then bytes without end, framed as records of kinds
// the tool does not know (each stepped over) or not framed at all: every
// judging mode stops 64 MiB past the last record whose checksum fits, and a
// record that goes on past there is damage, as records whose checksums
// differ are; --diff cannot compare it.
TEST_F(Safety, EndlessBytesAfterAnImageInAStreamAreReadNoFurtherThan64MiB)
{
    const Bytes image = join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = 0, .MaxHead = 0})),
                              record("IMGE", imageBody({})), dataRecord({}, 0)});
    const std::string imagePath = pathOf("sound.vqd");
    writeFile(imagePath, image);
    Bytes junkRecords;
    for (std::uint32_t seed = 1; junkRecords.size() < (1u << 20); ++seed) {
        const Bytes body = pseudoRandom(seed * 37 % 5000, seed);
        append(junkRecords, record(seed % 2 == 0 ? "junk" : "oddk", body, {.crc = seed}));
    }
    Bytes randomBytes = pseudoRandom(1u << 20, 7);
    randomBytes[0] = 0xA5;  // no zero id, which would end the records at once
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    // Enough that a reading without bound takes all of it; the pipe holds at most a mebibyte, the tool's window less.
    constexpr std::uint64_t fedAtMost = 66 * mebibyte;
    constexpr std::uint64_t total = 256 * mebibyte;
    struct Case {
        const Bytes* tail;
        std::vector<std::string> arguments;
        int status;
        std::string inReport;  // or, with --diff, on standard error
    };
    const std::string unended = " goes on past 64 MiB after the last record whose checksum fits, where reading stopped";
    const std::vector<Case> cases = {
        {&junkRecords, {"--check", "PIPE"}, 3, "records of unknown kinds whose checksums differ"},
        {&junkRecords, {"--check", "--digest", "--json", "PIPE"}, 3, "\"rule\":\"unended_record\""},
        {&junkRecords, {"--tracks", "PIPE"}, 0, "DAMAGED: "},
        {&junkRecords, {"--diff", imagePath, "PIPE"}, 2, "': no end within 64 MiB after the last record\n"},
        {&randomBytes, {"--check", "PIPE"}, 3, "(the record at " + std::to_string(image.size()) + unended},
        {&randomBytes, {"--diff", "PIPE", imagePath}, 2, "': no end within 64 MiB after the last record\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.front() + (test.tail == &randomBytes ? " of random bytes" : " of records"));
        NamedPipe pipe(utf8Path(directory));
        Repeating bytes(image, *test.tail, total);
        std::istream from(&bytes);
        std::uint64_t fed = 0;
        std::thread feeder([&] { fed = pipe.feed(from); });
        std::vector<std::string> arguments = test.arguments;
        std::replace(arguments.begin(), arguments.end(), std::string("PIPE"), pipe.path());
        const CommandResult result = runExecutable(arguments, timeLimited);
        feeder.join();
        EXPECT_EQ(result.status, test.status) << result.standardOutput << result.standardError;
        EXPECT_LE(fed, image.size() + fedAtMost);
        EXPECT_GE(fed, image.size() + 64 * mebibyte);
        const std::string& report = test.arguments.front() == "--diff" ? result.standardError : result.standardOutput;
        EXPECT_NE(report.find(systemLineEnds(test.inReport)), std::string::npos) << report;
    }
}

// The tracks' memory is bounded: an image of more track records than any disk
// has tracks is not judged (never OK or NOTES), its reading stops there, and
// --diff cannot compare it; a stream of endless IMGE records ends so too.
TEST_F(Safety, MoreTrackRecordsThanTheToolJudgesAreUnreadable)
{
    const auto trackRecords = [](std::uint64_t first, std::uint64_t count) {
        Bytes records;
        for (std::uint64_t track = first; track < first + count; ++track)
            append(records, record("IMGE", imageBody({.Cyl = static_cast<std::uint32_t>(track / 2),
                                                      .Head = static_cast<std::uint32_t>(track % 2)})));
        return records;
    };
    const Bytes head =
        join({record("ZOLT", {}), record("INFO", infoBody({.MaxCyl = maxTrackRecords / 2 - 1, .MaxHead = 1}))});
    const Bytes allowed = join({head, trackRecords(0, maxTrackRecords)});
    const std::string tooMany = "more than 65536 track records: more tracks than any disk holds, and the image is "
                                "not judged";
    const std::string allowedPath = pathOf("allowed.vqd");
    const std::string tooManyPath = pathOf("too-many.vqd");
    writeFile(allowedPath, allowed);
    writeFile(tooManyPath, join({allowed, trackRecords(maxTrackRecords, 1)}));
    const CommandResult judged = runExecutable({"--check", allowedPath});
    EXPECT_EQ(judged.status, 0) << judged.standardOutput;
    const CommandResult check = runExecutable({"--check", tooManyPath});
    EXPECT_EQ(check.status, 4);
    EXPECT_EQ(check.standardOutput, systemLineEnds("UNREADABLE " + tooManyPath + " (" + tooMany +
                                                   ")\n1 image checked: 0 OK, 0 NOTES, 0 DAMAGED, 1 UNREADABLE\n"));
    const CommandResult tracks = runExecutable({"--tracks", tooManyPath});
    EXPECT_NE(tracks.standardOutput.find(systemLineEnds("\nUNREADABLE: " + tooMany + "\n")), std::string::npos);
    const CommandResult diff = runExecutable({"--diff", allowedPath, tooManyPath});
    EXPECT_EQ(diff.status, 2);
    EXPECT_EQ(diff.standardError, systemLineEnds("Could not compare '" + tooManyPath + "': " + tooMany + "\n"));

    NamedPipe pipe(utf8Path(directory));
    // Twice as many tracks as are judged, again and again: the model would hold each.
    Repeating bytes(head, trackRecords(0, 2 * maxTrackRecords), std::uint64_t{1} << 30);
    std::istream from(&bytes);
    std::uint64_t fed = 0;
    std::thread feeder([&] { fed = pipe.feed(from); });
    const CommandResult endless = runExecutable({"--check", pipe.path()}, timeLimited);
    feeder.join();
    EXPECT_EQ(endless.status, 4);
    EXPECT_NE(endless.standardOutput.find(tooMany), std::string::npos) << endless.standardOutput;
    EXPECT_LT(fed, allowed.size() + (std::uint64_t{2} << 20));
    EXPECT_LT(endless.peakResidentKiB, 128 * 1024) << "peak resident memory in KiB";
}

// Bodies and blocks that are only checksummed or stepped over are read in
// pieces: the memory a file claims is never taken.
TEST_F(Safety, ClaimedLengthsInHugeSparseFilesCostNoMemory)
{
    constexpr std::uint64_t fiveGiB = std::uint64_t{5} << 30;
    const std::string path = pathOf("sparse.vqd");
    struct Case {
        const char* name;
        Bytes head;
        std::string options;
        std::string lastLine;
    };
    const Case cases[] = {
        {"an unknown kind of length 2^32 - 1", record("ABCD", {}, {.length = 0xFFFFFFFF, .crc = 0}), "-din", ""},
        {"a ZOLT record of length 2^32 - 1", record("ZOLT", {}, {.length = 0xFFFFFFFF, .crc = 0}), "-din",
         "*** CRC Error on record of data 00000000 != C66ABA38 ***\n"},
        {"a 4 GiB block stepped over without -d", dataRecord({}, 1, {.BlockSize = 0xFFFFFFF0, .CRC = 0}), "-i", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeSparse(path, test.head, 0, {}, fiveGiB);
        const CommandResult result = runExecutable({test.options, path});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_TRUE(result.standardOutput.ends_with(systemLineEnds(test.lastLine))) << result.standardOutput;
        // AddressSanitizer's runtime alone takes some 30 MiB; 4 GiB claimed would take far more.
        EXPECT_LE(result.peakResidentKiB, (builtWithAddressSanitizer ? 64 : 32) * 1024)
            << "peak resident memory in KiB";
    }
}

TEST_F(Safety, ADecodedBlockCostsItsOwnSizeAndNoMore)
{
    constexpr std::uint32_t blockSize = 256u << 20;
    const std::string small = pathOf("small.vqd");
    const std::string large = pathOf("large.vqd");
    writeFile(small, dataRecord(Bytes(16, 0), 1, {.CRC = 0}));
    writeSparse(large, dataRecord({}, 1, {.BlockSize = blockSize, .CRC = 0}), 0, {}, 28 + std::uint64_t{blockSize});
    const CommandResult base = runExecutable({"-d", small});
    const CommandResult result = runExecutable({"-d", large});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.standardOutput.ends_with(systemLineEnds("(28 - 268435484)\n"))) << result.standardOutput;
    long allowedKiB = (blockSize >> 10) + 16 * 1024;
    if (builtWithAddressSanitizer)
        allowedKiB += blockSize >> 13;  // the sanitizer's shadow of the block
    EXPECT_LE(result.peakResidentKiB - base.peakResidentKiB, allowedKiB) << "peak resident memory in KiB";
    // The measure sees the block itself: one that saw nothing would pass every bound here.
    EXPECT_GE(result.peakResidentKiB - base.peakResidentKiB, blockSize >> 11) << "peak resident memory in KiB";
}

TEST_F(Safety, ALateListingStopsReadingAtTheFirstFailedWrite)
{
    // The image comes through a pipe, so that what the tool reads can be counted.
    const std::string source = pathOf("big.vqd");
    {
        std::FILE* file = openFile(source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(writeBenchmarkImage(file, 32u << 20));
        std::fclose(file);
    }
    const std::uint64_t imageSize = fs::file_size(systemPath(source));
    NamedPipe image(directory.string());

    // disklens -d -i big.vqd | head -1, with SIGPIPE ignored; on Windows a
    // write to a pipe whose reader has gone fails the same way.
    const Pipe listing = makePipe();  // the child holds no end of it but its standard output
    const Child child = startExecutable({"-d", "-i", image.path()},
                                        {.standardOutputDescriptor = listing.writeEnd, .ignoreSigpipe = true});
    closeEnd(listing.writeEnd);

    std::atomic<std::uint64_t> fed{0};
    std::thread feeder([&] { fed = image.feed(source); });
    const std::string firstLine = readLine(listing.readEnd);
    closeEnd(listing.readEnd);
    const CommandResult result = waitFor(child);
    feeder.join();

    EXPECT_EQ(firstLine, systemLineEnds(bannerOf(image.path())));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, systemLineEnds("Could not write to standard output\n"));
    EXPECT_LT(fed.load(), imageSize / 8) << "bytes of the " << imageSize << "-byte image the tool took in";
}

// A file larger than 4 GiB whose records lie past 2^32: an unknown record of
// length 2^32 - 1 stepped over, then a track and a block that runs past the end.
TEST_F(Safety, PositionsPast4GiBAreListedInFull)
{
    const Bytes head = join({record("ZOLT", {}), record("ABCD", {}, {.length = 0xFFFFFFFF, .crc = 0})});
    const Bytes block = dataBlock({{.BlkBits = 96, .dataStream = stream({dataElement(1, {0x44, 0x89})})}});
    const Bytes track = record("IMGE", imageBody({.BlockCnt = 1, .DataID = 5}));
    const Bytes data = dataRecord(block, 5);
    const Bytes pastEnd = dataRecord({}, 6, {.BlockSize = 1000});
    const std::string path = pathOf("huge.vqd");
    writeSparse(path, head, 12 + std::uint64_t{0xFFFFFFFF}, join({track, data, pastEnd}), 0);
    const CommandResult result = runExecutable({"-d", "-i", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput,
              systemLineEnds(bannerOf(path) + zoltLine +
                             "Record IMGE length=80 crc=" + hexCrc(referenceRecordCrc(track)) +
                             " (4294967307 - 4294967387)\n"
                             "   Track=0-0 Size=0 DataID=5 DensType='Auto' SigType=2us-cell EncdProc=0 Flag=0 \n"
                             "Record DATA length=28 crc=" +
                             hexCrc(referenceRecordCrc(Bytes(data.begin(), data.begin() + 28))) +
                             " (4294967387 - 4294967415)\n"
                             "DATA Block BlockSize=37 BitSize=0 CRC=" +
                             hexCrc(referenceCrc(block), Letters::upper) +
                             " DataID=5 (4294967415 - 4294967452)\n"
                             "  + BDesc=0 BlkBits=96 GapBits=0 GapOfs=32 CType=0 EType=0 Flg=0 GapVal=0 DataOfs=32 "
                             "(4294967415 - 4294967447)\n"
                             "    -- DATA 96 bits (6 bytes) @4294967447 \n"
                             "    Sync (Type=1) size=2 Bytes (@4294967447)\n"
                             "     4294967449  44 89                                            D.\n"
                             "Record DATA length=28 crc=" +
                             hexCrc(referenceRecordCrc(pastEnd)) +
                             " (4294967452 - 4294967480)\n"
                             "*** DATA block at 4294967480 BlockSize=1000 runs past the end of the file at 4294967480, "
                             "listing stopped ***\n"));
}

TEST_F(Safety, ControlBytesOfAPathNeverReachTheTerminal)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"title\x1b]0;pwned\x07.vqd", "title?]0;pwned?.vqd"},
        {"two\nlines\r.vqd", "two?lines?.vqd"},
        {"del\x7f.vqd", "del?.vqd"},
        {"c1-csi\xc2\x9b"
         "31m.vqd",
         "c1-csi?31m.vqd"},
        {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.vqd", "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.vqd"},
        {"latin1-\xe9\xc2.vqd", "latin1-??.vqd"},
        {"csi8-\x9b"
         "31m-\x80\x9f.vqd",
         "csi8-?31m-?"
         "?.vqd"},
        {"overlong-\xc0\xaf_\xed\xa0\x80.vqd", "overlong-??_???.vqd"},
        {"bidi-\xe2\x80\xaegpj.vqd", "bidi-?gpj.vqd"},
        {"hidden-\xe2\x80\x8b\xef\xbb\xbf\xe2\x81\xa6.vqd", "hidden-???.vqd"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shown);
        const std::string path = pathOf(test.name);
        const std::string shown = pathOf(test.shown);
#ifdef _WIN32
        // Windows allows no character below U+0020 in a file name: there such a name is only ever a missing file.
        const bool canExist = std::none_of(test.name.begin(), test.name.end(),
                                           [](char character) { return static_cast<unsigned char>(character) < 0x20; });
#else
        const bool canExist = true;
#endif
        if (canExist) {
            writeFile(path, record("ZOLT", {}));
            const CommandResult listed = runTool({path});
            EXPECT_EQ(listed.standardOutput, bannerOf(shown) + zoltLine);
            fs::remove(systemPath(path));
        }
        const CommandResult missing = runTool({path});
        EXPECT_EQ(missing.standardError, "Could not open input file '" + shown + "'\n");
        writeFile(pathOf("a.vqd"), record("ZOLT", {}));
        const CommandResult unwritable = runTool({pathOf("a.vqd"), pathOf("no-folder/" + test.name)});
        EXPECT_EQ(unwritable.standardError, "Could not open output file '" + pathOf("no-folder/" + test.shown) +
                                                "': its folder does not exist\n");
    }
}

TEST_F(Safety, AlarmsStandRightAfterTheLineThatCausedThem)
{
    const std::string listing = readFile("examples/hvl-floppy.di.txt");
    const std::string fuzzyLine = "    Fuzzy (Type=5) size=16 Bits (@";
    ASSERT_NE(listing.find(fuzzyLine), std::string::npos);
    const std::size_t lineEnd = listing.find('\n', listing.find(fuzzyLine)) + 1;
    const std::string alarm = "************* FUZZY BITS **************************\n";

    const std::string inPlace = systemLineEnds(listing.substr(0, lineEnd) + alarm + listing.substr(lineEnd));
    const CommandResult merged =
        runExecutable({"-d", "-i", "examples/hvl-floppy.vqd"}, {.standardErrorToOutput = true});
    EXPECT_EQ(merged.standardOutput, inPlace);

    // `2>&1 | ...`: both streams one pipe, which has no file behind it.
    const Pipe pipe = makePipe();
    const Child child = startExecutable({"-d", "-i", "examples/hvl-floppy.vqd"},
                                        {.standardOutputDescriptor = pipe.writeEnd, .standardErrorToOutput = true});
    closeEnd(pipe.writeEnd);
    const std::string piped = readAll(pipe.readEnd);
    closeEnd(pipe.readEnd);
    EXPECT_EQ(waitFor(child).status, 0);
    EXPECT_EQ(piped, inPlace);

    const CommandResult apart = runExecutable({"-d", "-i", "examples/hvl-floppy.vqd"});
    EXPECT_EQ(apart.standardOutput, systemLineEnds(listing));
    EXPECT_EQ(apart.standardError, systemLineEnds(alarm));
}

TEST(HelpAndVersion, LongOptions)
{
    const CommandResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardError, "");
    EXPECT_TRUE(help.standardOutput.starts_with("Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n"));
    for (const char* option : {"\n  -d ", "\n  -i ", "\n  -n ", "\n  --json ", "\n  --help ", "\n  --version "})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;

    const CommandResult version = runTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "Quorvane Disklens V0.4, version " DISKLENS_VERSION "\n");

    for (const auto& [option, message] :
         {std::pair{"--", "Invalid line option"},
          {"---help", "Invalid line option"},
          {"--helpme", "Invalid line option\nunknown option '--helpme' (did you mean --help?)"},
          {"--HELP", "Invalid line option\nunknown option '--HELP' (did you mean --help?)"},
          {"--version=1", "--version takes no value"}}) {
        SCOPED_TRACE(option);
        const CommandResult result = runTool({option, "a.vqd"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "Quorvane Disklens V0.4 - " + std::string(message) +
                                            "\nUsage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n");
    }
}

// The manual page is committed, so that `man ./disklens.1` shows it from the
// tree; its header gives the version of the build.
TEST(HelpAndVersion, TheManualPageGivesTheVersionOfTheBuild)
{
    const std::string manual = readFile("disklens.1");
    const std::string header = manual.substr(0, manual.find('\n'));
    EXPECT_TRUE(header.starts_with(".TH DISKLENS 1 ")) << header;
    EXPECT_TRUE(header.ends_with(" \"Disklens " DISKLENS_VERSION "\" \"User Commands\"")) << header;
}

}  // namespace
}  // namespace disklens::testing
