// The HTML report: the strict JSON reader it reads saved reports with, the
// escapes that keep every outside text as text, and --report and --check
// --html through the executable. The page itself is driven in a browser by
// tests/browser/report_page.mjs.
#include "check_json.h"
#include "child_process.h"
#include "listing_capture.h"
#include "pipes.h"
#include "test_files.h"

#include "map_capture.h"

#include "common/sanitizers.h"
#include "common/verdict_words.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "platform/files.h"
#include "readers/check_reports.h"
#include "readers/json_reader.h"
#include "writers/check/check_report.h"
#include "writers/html/html_text.h"
#include "writers/pictures/track_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#endif

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;

TEST(JsonReader, TakesWhatTheGrammarAllowsAndTheValuesAsWritten)
{
    // The leading space and the closing CR LF put whitespace around the value under test too. The
    // numbers are checked below by their place in the array, so a new one belongs at its end.
    const JsonDocument document(
        " {\"a\":[1,-2,0,18446744073709551615,-9223372036854775808,18446744073709551616,1.5e3,-0.0,1e-400,"
        "-0.000000000000000000001e-320],"
        "\"s\":\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xc3\xa9\",\"t\":true,\"f\":false,\"n\":null,"
        "\"o\":{},\"e\":[]}\r\n");
    ASSERT_TRUE(document.ok()) << document.error();
    const JsonValue root = document.root();
    const std::vector<JsonValue> numbers = root.member("a")->elements();
    ASSERT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers[0].unsignedInteger(), 1u);
    EXPECT_EQ(numbers[1].integer(), -2);
    // A negative number has no unsigned reading: the accessor gives nothing rather than wrapping
    // it round to a huge value.
    EXPECT_EQ(numbers[1].unsignedInteger(), std::nullopt);
    EXPECT_EQ(numbers[2].integer(), 0);
    // 18446744073709551615 is 2^64 - 1, the largest unsigned value and too large for a signed one.
    // The next number, -2^63, is the lowest signed value, so both edges of the integer range are
    // read exactly.
    EXPECT_EQ(numbers[3].unsignedInteger(), UINT64_MAX);
    EXPECT_EQ(numbers[3].integer(), std::nullopt);
    EXPECT_EQ(numbers[4].integer(), INT64_MIN);
    EXPECT_EQ(numbers[5].kind(), JsonKind::number);  // past 64 bits: a number, not an integer
    EXPECT_EQ(numbers[5].unsignedInteger(), std::nullopt);
    EXPECT_EQ(numbers[6].kind(), JsonKind::number);
    EXPECT_EQ(numbers[7].kind(), JsonKind::number);
    EXPECT_EQ(numbers[8].kind(), JsonKind::number);  // too near 0 for a double: read as 0
    // The exponent -320 alone is still within reach of a double; the zeros after the point push
    // the value below the smallest one. Both parts must be weighed together for it to be taken as
    // a tiny number and not refused.
    EXPECT_EQ(numbers[9].kind(), JsonKind::number);
    EXPECT_EQ(root.member("s")->string(), "q\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
    EXPECT_EQ(root.member("t")->boolean(), true);
    EXPECT_EQ(root.member("f")->boolean(), false);
    EXPECT_EQ(root.member("n")->kind(), JsonKind::null);
    EXPECT_TRUE(root.member("o")->isObject());
    EXPECT_TRUE(root.member("e")->elements().empty());
    EXPECT_EQ(root.member("missing"), std::nullopt);
    // Asking a value for a type it does not have gives nothing; a boolean is not turned into text.
    EXPECT_EQ(root.member("t")->string(), std::nullopt);
}

TEST(JsonReader, RefusesEveryByteOutsideTheGrammar)
{
    // Far more brackets than the limit: the error at byte 32 shows that the reader gives up at the
    // 33rd bracket, whatever follows, instead of nesting 100000 deep.
    const std::string deep(100000, '[');
    struct Case {
        std::string text;
        std::string error;
    };
    // The position is part of what is tested. A number out of range is reported just past its last
    // digit, so 0.1e310, which is 1e309, fails at byte 7; a bad escape is reported at its
    // backslash; a member named twice is reported past the closing brace, at byte 19, not at the
    // second name.
    const Case cases[] = {
        {"", "at byte 0: a value expected"},
        {"\xef\xbb\xbf{}", "at byte 0: a value expected"},  // a byte order mark
        {"{} {}", "at byte 3: more follows the value"},
        {"[1,]", "at byte 3: a value expected"},
        {"{\"a\":1,}", "at byte 7: a member name expected"},
        {"{\"a\" 1}", "at byte 5: ':' expected"},
        {"[1 2]", "at byte 3: ',' or ']' expected"},
        {"{\"a\":1]", "at byte 6: ',' or '}' expected"},
        {"[1", "at byte 2: the text ends inside an array or object"},
        {"01", "at byte 1: more follows the value"},
        {"-", "at byte 1: a digit expected"},
        {"1.", "at byte 2: a digit expected after '.'"},
        {"1e+", "at byte 3: a digit expected in the exponent"},
        {"1E9999", "at byte 6: a number beyond the range of a double"},
        {"0.1e310", "at byte 7: a number beyond the range of a double"},
        {"-" + std::string(400, '9'), "at byte 401: a number beyond the range of a double"},
        {"tru", "at byte 0: a value expected"},
        {"\"a", "at byte 2: the text ends inside a string"},
        {"\"\t\"", "at byte 1: a control byte inside a string"},
        {"\"\\x\"", "at byte 1: an escape that is not one"},
        {"\"\\u12g4\"", "at byte 1: an escape that is not one"},
        {"\"\\udc00\"", "at byte 1: an escape that is not one"},         // a low surrogate alone
        {"\"\\ud800\\u0041\"", "at byte 1: an escape that is not one"},  // a high one without its low one
        {"\"\xff\"", "at byte 1: a string that is not UTF-8"},
        {"\"\xc0\xaf\"", "at byte 1: a string that is not UTF-8"},      // overlong
        {"\"\xed\xa0\x80\"", "at byte 1: a string that is not UTF-8"},  // a surrogate
        {"\"\xe2\x82\"", "at byte 1: a string that is not UTF-8"},      // cut short
        {"{\"a\":1,\"b\":2,\"a\":3}", "at byte 19: an object names a member twice"},
        {deep, "at byte 32: nested deeper than 32"},
    };
    for (const Case& test : cases) {
        const JsonDocument document(test.text);
        EXPECT_EQ(document.error(), test.error) << test.text.substr(0, 40);
        // A refused text leaves a null root, so no part of what was read before the error can be
        // taken for the document.
        EXPECT_EQ(document.root().kind(), JsonKind::null);
    }
    // The limits can be set for each document. With a depth of 1 the second bracket, at byte 1, is
    // one too many; with 6 bytes allowed, the 7 bytes of [1,2,3] are refused at byte 0, for their
    // length alone.
    EXPECT_EQ(JsonDocument("[[1]]", {.depth = 1}).error(), "at byte 1: nested deeper than 1");
    EXPECT_EQ(JsonDocument("[1,2,3]", {.bytes = 6}).error(), "at byte 0: the text is longer than 6 bytes");
}

// Runs one of the escaping writers into memory and returns what it wrote. The output refers to the
// local string, so it has to be flushed before that string is returned, or the end of the text
// could be lacking.
std::string written(void (*write)(Output&, std::string_view), std::string_view text)
{
    std::string page;
    Output out = memoryOutput(page);
    write(out, text);
    flushOutput(out);
    return page;
}

TEST(HtmlText, OutsideTextStaysText)
{
    // ESC and DEL turn into their visible control pictures. The C1 control c2 9b, though valid
    // UTF-8, and the stray byte ff both turn into the replacement character, and the accented
    // letter stays.
    EXPECT_EQ(shownText("a\x1b[31m\x7f\xc2\x9b\xff.vqd\xc3\xa9"), "a\u241b[31m\u2421\ufffd\ufffd.vqd\u00e9");
    // The format and bidirectional controls at each end of their ranges, as marks; their neighbours as they are.
    for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
             {"disk\u200b1.vqd", "disk\u2039U+200B\u203A1.vqd"},
             {"\u200f\u202a", "\u2039U+200F\u203A\u2039U+202A\u203A"},
             {"\u202egpj.exe", "\u2039U+202E\u203Agpj.exe"},
             {"\u2066\u2069\ufeff", "\u2039U+2066\u203A\u2039U+2069\u203A\u2039U+FEFF\u203A"},
             {"\u200a\u2010\u2029\u202f\u2065\u206a", "\u200a\u2010\u2029\u202f\u2065\u206a"}})
        EXPECT_EQ(shownText(name), shown) << name;
    // Both kinds of quote are escaped, not just the angle brackets and the ampersand, so the
    // result holds in an attribute value as well as between tags.
    EXPECT_EQ(written(writeHtmlText, "<img src=x onerror=alert(1)>.vqd \"it's\" & co"),
              "&lt;img src=x onerror=alert(1)&gt;.vqd &quot;it&#39;s&quot; &amp; co");
    // An HTML parser looks for </script> and <!-- inside a script without regard to JavaScript
    // strings, so the angle brackets must not appear as themselves. U+2028 and U+2029, which older
    // JavaScript takes for line ends inside a string, are escaped too, while their neighbour
    // U+2400 is written as it is.
    EXPECT_EQ(written(writeScriptString, "</script><!--\"\\\u2028\u2029\u2400\xc3\xa9&"),
              R"("\u003c/script\u003e\u003c!--\"\\\u2028\u2029)"
              "\u2400\u00e9"
              R"(\u0026")");
}

// The page's collection keeps each image packed: what it gives back is what it took, the texts and grids
// that images share are kept once, and a change since an earlier check is kept with its path.
TEST(CheckCollection, KeepsWhatThePageShowsPacked)
{
    // Lengths of one byte and more of the packing, and one whose byte has its top bit set.
    const std::string longTracks(300, 't');
    // 200 is 0xC8, a single byte with its top bit set; the 300 above is 0x12C and needs more than
    // one byte.
    const std::string longMessage(200, 'm');
    ReportImage damaged;
    damaged.path = "disks/a.vqd";
    damaged.verdict = Verdict::damaged;
    damaged.detail = "1 problem";
    damaged.size = 1234;
    damaged.contentDigest = std::string(64, 'a');
    damaged.fileDigest = std::string(64, 'b');
    damaged.trackGrid =
        TrackGrid{0, 0, 2, 1, {{GridCell::Holds::shade, Shade::intact}, {GridCell::Holds::shade, Shade::damaged}}};
    // The count stands apart from the list: 3 problems are counted here and only one is given, and
    // the list read back below has just that one.
    damaged.problemCount = 3;
    damaged.findings = {{"missing_tracks", true, longMessage, 2, longTracks}, {"fuzzy_elements", false, "", 0, ""}};
    // A position of 2^40 does not fit in 32 bits, so a packing that cut it short would show.
    damaged.problems = {{"record_checksum", std::uint64_t{1} << 40, "CRC Error", "15.0"}};
    ReportImage other;
    other.path = "disks/\xff.vqd";
    // The path holds a byte that is not UTF-8, and the hex digits carry the bytes of the name: 64
    // 69 73 6b is "disk", which pathBytes gives back below in place of the shown path.
    other.pathHex = "6469736b";
    other.detail = "1 problem";
    other.trackGrid =
        TrackGrid{0, 0, 2, 1, {{GridCell::Holds::shade, Shade::intact}, {GridCell::Holds::shade, Shade::damaged}}};
    CheckCollection collection;
    collection.take(ReportImage(damaged));
    collection.take(std::move(other));
    ASSERT_EQ(collection.images.size(), 2u);
    // Both images have the detail "1 problem", which is stored once. The paths and the messages of
    // the findings are not part of this count, or it would be higher than 1.
    EXPECT_EQ(collection.textCount(), 1u);
    EXPECT_EQ(collection.gridCount(), 1u);
    const PageImage& first = collection.images[0];
    EXPECT_EQ(collection.text(first.path), "disks/a.vqd");
    EXPECT_EQ(collection.textAt(first.detail), "1 problem");
    EXPECT_EQ(gridSymbols(collection.gridAt(first.grid)), "#X");
    EXPECT_EQ(first.size, 1234u);
    ASSERT_TRUE(first.digests);
    // Two hex digits pack into one byte: 64 times 'a' makes 32 bytes of 0xaa, and index 31 is the
    // last byte of the other digest.
    EXPECT_EQ(first.digests->content[0], 0xaa);
    EXPECT_EQ(first.digests->file[31], 0xbb);
    const std::vector<PageFinding> findings = collection.findingsOf(first);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].name, "missing_tracks");
    EXPECT_TRUE(findings[0].damage);
    EXPECT_EQ(findings[0].message, longMessage);
    EXPECT_EQ(findings[0].count, 2u);
    EXPECT_EQ(findings[0].tracks, longTracks);
    EXPECT_FALSE(findings[1].damage);
    const std::vector<PageProblem> problems = collection.problemsOf(first);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].position, std::uint64_t{1} << 40);
    EXPECT_EQ(problems[0].message, "CRC Error");
    EXPECT_EQ(problems[0].track, "15.0");
    PageImage& second = collection.images[1];
    // What an image was given without comes back as absent, not as zeros or as the values of the
    // image taken before it.
    EXPECT_FALSE(second.digests);
    EXPECT_TRUE(collection.findingsOf(second).empty());
    EXPECT_EQ(collection.pathBytes(second), "disk");
    collection.setChange(second, {ChangeKind::moved, "old/b.vqd", Verdict::ok});
    EXPECT_EQ(second.change, ChangeKind::moved);
    EXPECT_EQ(collection.text(second.movedFrom), "old/b.vqd");
    EXPECT_EQ(collection.text(first.path), "disks/a.vqd");  // the store grew; what it held stays
}

// The tests of this suite share one scratch directory with a collection of 60 files in it, built
// once. A test that writes a file there leaves it for the others, so it needs a name of its own,
// and the files under disks must stay as they are: other tests count them.
class Report : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer, so that the directory is made when the suite starts and not while the
        // program's static objects are set up.
        directory = new fs::path(scratchDirectory("disklens-report"));
        ASSERT_TRUE(vqdbuild::writeCollection(utf8Path(*directory / "disks"), 60));
    }
    static void TearDownTestSuite()
    {
        // The files go first, since the path that names them is deleted next.
        fs::remove_all(*directory);
        delete directory;
    }
    // The name may lead into a subdirectory, as in "disks/image-00001.vqd". The result is UTF-8
    // text, as the arguments of the executable and the messages expected from it use it.
    static std::string pathOf(const std::string& name) { return utf8Path(*directory / name); }

    static fs::path* directory;
};

fs::path* Report::directory = nullptr;

// The page of a check is the page of its saved report: one made from the other's JSON.
// The track states of a report come back as --check wrote them; a symbol of a
// shade a later release adds is a shade this one does not know, not a
// reason to refuse the report; a control byte is no symbol.
TEST(CheckReports, TrackStatesReadBack)
{
    const vqdbuild::ExampleImage example = vqdbuild::exampleImages().front();
    const DiskFacts disk = diskOf(example.bytes);
    ImageVerdict verdict = disk.verdict;
    verdict.trackGrid = trackGridOf(disk);
    ASSERT_TRUE(verdict.trackGrid);
    std::string line;
    Output out = memoryOutput(line);
    writeVerdictJson(out, "a.vqd", verdict);
    flushOutput(out);
    const std::string symbols = gridSymbols(*verdict.trackGrid);
    // The search takes in the key and both quotes, so it matches the whole grid and not a run of
    // the same symbols elsewhere in the line.
    const std::size_t states = line.find("\"states\":\"" + symbols + "\"");
    ASSERT_NE(states, std::string::npos) << line;
    // The key itself holds no '#', so the first one found from here on is the first intact cell of
    // the grid. That is the one symbol each case replaces.
    const std::size_t first = line.find('#', states);
    ASSERT_NE(first, std::string::npos);
    struct Case {
        char symbol;
        std::optional<GridCell::Holds> read;  // none: refused
    };
    const Case cases[] = {{'#', GridCell::Holds::shade}, {'Z', GridCell::Holds::unknownShade}, {'\t', std::nullopt}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.symbol);
        std::string changed = line;
        changed[first] = test.symbol;
        // A raw tab inside a string would already be refused by the JSON reader as a control byte.
        // Written as the escape \t it is valid JSON, and the refusal has to come from the check of
        // the grid.
        if (test.symbol == '\t')
            changed.replace(first, 1, "\\t");
        CheckCollection collection;
        const std::string error = takeCheckLine(changed, "report.jsonl", collection);
        if (!test.read) {
            EXPECT_EQ(error, "track_states that are not a grid of the --tracks key");
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_EQ(collection.images.size(), 1U);
        ASSERT_EQ(collection.gridCount(), 1U);
        const TrackGrid& grid = collection.gridAt(collection.images.front().grid);
        // Turns a place in the line into a cell number. The key with its quotes and colon is 10
        // characters long, so a '#' found 13 characters after the start of the key is cell 3.
        const std::size_t cell = first - states - std::string("\"states\":\"").size();
        EXPECT_EQ(grid.cells[cell].holds, *test.read);
        std::string expected = symbols;
        // An unknown shade does not keep its letter: Z is written back as '?', while the other
        // cells come back unchanged.
        expected[cell] = test.symbol == 'Z' ? '?' : test.symbol;
        EXPECT_EQ(gridSymbols(grid), expected);
    }
}

TEST_F(Report, TheSamePageFromACheckAndFromItsSavedReport)
{
    const std::string jsonl = pathOf("check.jsonl");
    writeFile(jsonl, {});
    // One run gives both the page and the saved report, so the two describe the same check and the
    // page made from the report can be compared with it byte for byte.
    const CommandResult check =
        runExecutable({"--check", "--digest", "--json", "--html", pathOf("check.html"), pathOf("disks")},
                      {.standardOutputPath = jsonl});
    EXPECT_EQ(check.status, 4);  // the collection holds files that are not images
    const CommandResult report = runExecutable({"--report", pathOf("report.html"), jsonl});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.standardError, "");
    const std::string page = readFile(pathOf("report.html"));
    EXPECT_EQ(readFile(pathOf("check.html")), page);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
    EXPECT_NE(page.find(R"(<span class="count" data-count="unreadable">2</span>)"), std::string::npos);
    // The policy allows nothing by default and only scripts whose hash it names, so a script that
    // slipped in through a file name would not be run by the browser.
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-"),
              std::string::npos);
    EXPECT_EQ(page.find('\r'), std::string::npos);  // the same bytes on every system

    // Two halves of the report make one collection, as checks of two hosts would.
    const std::string whole = readFile(jsonl);
    // The cut falls just after the first line end past the middle, so no verdict is split between
    // the halves. The summary, being the last line, goes to the second half, which is why the page
    // must warn about the first one.
    const std::size_t half = whole.find('\n', whole.size() / 2) + 1;
    writeFile(pathOf("first.jsonl"), vqdbuild::text(whole.substr(0, half)));
    writeFile(pathOf("second.jsonl"), vqdbuild::text(whole.substr(half)));
    // The first half is read from a file and the second from standard input, so the joining of the
    // two sources is tested in the same run.
    const CommandResult joined = runExecutable({"--report", pathOf("joined.html"), pathOf("first.jsonl"), "-"},
                                               {.standardInputPath = pathOf("second.jsonl")});
    EXPECT_EQ(joined.status, 0) << joined.standardError;
    const std::string joinedPage = readFile(pathOf("joined.html"));
    EXPECT_NE(joinedPage.find("The report " + pathOf("first.jsonl") + " ends without its closing summary"),
              std::string::npos);
    // The same count as on the page of the whole report: joining neither loses an unreadable file
    // nor counts it twice.
    EXPECT_NE(joinedPage.find(R"(<span class="count" data-count="unreadable">2</span>)"), std::string::npos);
}

#ifndef _WIN32
// An interrupted check still writes its page: every image reported, and that it was interrupted.
TEST_F(Report, AnInterruptedCheckWritesThePageOfWhatItChecked)
{
    // The pipe is named first and there is a single job, so the check meets it before the
    // collection. With the 60 files named ten times over, that makes the 601 images the page is
    // expected to speak of.
    NamedPipe gate(utf8Path(*directory));
    std::vector<std::string> arguments{"--check",  "--json", "--jobs", "1", "--html", pathOf("interrupted.html"),
                                       gate.path()};
    for (int copy = 0; copy < 10; ++copy)
        arguments.push_back(pathOf("disks"));
    Child child = startExecutable(arguments);
    gate.feed("examples/hvl-floppy.vqd");
    // The byte count handed over is that of one copy of the collection out of ten, so that the
    // signal comes after some images are done and long before the last.
    interruptOnceRead(child.pid, SIGINT, bytesIn(pathOf("disks")));
    const CommandResult result = waitFor(child);
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by it.
    EXPECT_EQ(result.status, 130);
    const std::string report = result.standardOutput;
    // Each image reported is one line, and the closing summary is one more, hence the 1 taken off.
    // If the check got through all 601, the interruption came too late to test anything.
    const std::size_t reported = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')) - 1;
    ASSERT_LT(reported, 601u);
    const std::string page = readFile(pathOf("interrupted.html"));
    EXPECT_NE(page.find("<p class=\"warning\" id=\"interrupted\">The check was interrupted after " +
                        std::to_string(reported) + " of 601 images"),
              std::string::npos);
    // Each piece of the page's data holds a verdict's character for each image.
    std::size_t rows = 0;
    const std::string verdicts = "\"verdicts\":\"";
    for (std::size_t at = page.find(verdicts); at != std::string::npos; at = page.find(verdicts, at + 1))
        rows += page.find('"', at + verdicts.size()) - at - verdicts.size();
    EXPECT_EQ(rows, reported);
    EXPECT_TRUE(page.ends_with("</html>\n"));
}
#endif

// A run interrupted while it reads a large report need not read on: the
// reader asks before each piece it reads.
TEST_F(Report, TheReaderStopsWhenItIsAskedTo)
{
    const std::string one = pathOf("one-check.jsonl");
    writeFile(one, {});
    runExecutable({"--check", "--json", pathOf("disks")}, {.standardOutputPath = one});
    const std::string check = readFile(one);
    // Everything before the closing summary, so that the verdicts can be repeated without a
    // summary in the middle of the report.
    const std::string verdicts = check.substr(0, check.rfind("{\"type\":\"check_summary\""));
    std::string large;
    while (large.size() < (std::size_t{3} << 20))
        large += verdicts;
    const std::string path = pathOf("large.jsonl");
    // The rest of the check, its summary, goes back at the end once, so the report is whole in
    // form and nothing but the stop can cut the reading short.
    writeFile(path, vqdbuild::text(large + check.substr(verdicts.size())));
    const std::size_t images = static_cast<std::size_t>(std::count(large.begin(), large.end(), '\n'));
    for (const int piecesRead : {1, 2, 100}) {
        SCOPED_TRACE(piecesRead);
        std::FILE* file = openFile(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        CheckCollection collection;
        int asked = 0;
        // The callback answers yes from the ask after piecesRead on: with 1 the second ask stops
        // the reader, while with 100 the report of some 3 MiB ends before the 101st.
        const ReportReading reading = readCheckReport(file, path, collection, [&] { return ++asked > piecesRead; });
        // The reader leaves the file open whether it stops or finishes, so closing it is up to the
        // caller.
        std::fclose(file);
        EXPECT_EQ(reading.stopped, piecesRead < 4);
        // Being stopped is not an error of the report: the two outcomes are told apart by the
        // stopped flag alone.
        EXPECT_EQ(reading.error, "");
        if (reading.stopped)
            EXPECT_LT(collection.images.size(), images);
        else
            EXPECT_EQ(collection.images.size(), images);
    }
}

TEST_F(Report, WhatIsNotACheckReportIsAUsageError)
{
    const std::string usage =
        "Usage: Disklens --report REPORT.html [--against EARLIER.jsonl] [--profile PROFILE.json] CHECK.jsonl...\n";
    writeFile(pathOf("listing.jsonl"), vqdbuild::text("{\"type\":\"run\",\"path\":\"a.vqd\"}\n"));
    writeFile(pathOf("text.txt"), vqdbuild::text("OK a.vqd (1 cylinder, 1 head, 1 track, 0 blocks)\n"));
    writeFile(pathOf("empty.jsonl"), {});
    writeFile(pathOf("verdict.jsonl"), vqdbuild::text("{\"type\":\"verdict\",\"path\":\"a.vqd\"}\n"));
    // Every case names this file as the page to write, and its content shows afterwards whether a
    // refused run touched it.
    writeFile(pathOf("old.html"), vqdbuild::text("kept"));
    writeFile(pathOf("bom.jsonl"), vqdbuild::text("\xef\xbb\xbf{\"type\":\"verdict\"}\n"));
    // The byte order mark ff fe, then "{}" and a line end as little-endian UTF-16, two bytes to
    // each character.
    writeFile(pathOf("utf16.jsonl"), vqdbuild::Bytes{0xff, 0xfe, '{', 0, '}', 0, '\n', 0});
    // The same file by another name: the paths differ as text, so a comparison of strings would
    // let the pair through and only one of the files themselves finds it.
    const std::string otherSpelling = utf8Path(*directory / "." / "listing.jsonl");
    // With status 1 the whole error text is compared. With status 2 the error is left empty in the
    // table, and the loop only asks that something was said.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {{pathOf("listing.jsonl")},
         1,
         "'" + pathOf("listing.jsonl") +
             "' is not a --check --json report: line 1: not an object of a check report (a verdict, a gone or unseen "
             "image, or a check_summary)\n" +
             usage},
        {{pathOf("text.txt")},
         1,
         "'" + pathOf("text.txt") +
             "' is not a --check --json report: line 1: not JSON: at byte 0: a value expected\n" + usage},
        {{pathOf("empty.jsonl")},
         1,
         "'" + pathOf("empty.jsonl") + "' is not a --check --json report: it holds no verdict and no summary\n" +
             usage},
        {{pathOf("verdict.jsonl")},
         1,
         "'" + pathOf("verdict.jsonl") +
             "' is not a --check --json report: line 1: a verdict without its path, path_utf8 and verdict\n" + usage},
        {{pathOf("bom.jsonl")},
         1,
         "'" + pathOf("bom.jsonl") +
             "' is not a --check --json report: line 1: it begins with a byte order mark, which a report written by "
             "the tool never has\n" +
             usage},
        {{pathOf("utf16.jsonl")},
         1,
         "'" + pathOf("utf16.jsonl") +
             "' is not a --check --json report: line 1: it is UTF-16 text, and a report is UTF-8\n" + usage},
        {{"-", "-"}, 1, "Standard input can be read only once\n" + usage},
        // One report read twice would double every count and call each image a copy of itself.
        {{pathOf("listing.jsonl"), pathOf("verdict.jsonl"), pathOf("listing.jsonl")},
         1,
         "The check report '" + pathOf("listing.jsonl") + "' is named twice\n" + usage},
        {{pathOf("listing.jsonl"), otherSpelling},
         1,
         "The check reports '" + pathOf("listing.jsonl") + "' and '" + otherSpelling + "' are one file\n" + usage},
        {{pathOf("listing.jsonl"), "-"},  // standard input is empty.jsonl
         1,
         "'" + pathOf("listing.jsonl") +
             "' is not a --check --json report: line 1: not an object of a check report (a verdict, a gone or unseen "
             "image, or a check_summary)\n" +
             usage},
        {{"-", pathOf("empty.jsonl")},
         1,
         "The check reports standard input and '" + pathOf("empty.jsonl") + "' are one file\n" + usage},
        {{pathOf("missing.jsonl")}, 2, ""},
        {{pathOf("old.html")}, 2, ""},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments = {"--report", pathOf("old.html")};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        // Standard input is the same file for each case, which is what makes "-" together with
        // empty.jsonl one file named twice.
        const CommandResult result = runExecutable(arguments, {.standardInputPath = pathOf("empty.jsonl")});
        EXPECT_EQ(result.status, test.status) << arguments.back();
        if (test.status == 1)
            EXPECT_EQ(result.standardError, systemLineEnds("Quorvane Disklens V0.4 - " + test.error));
        else
            EXPECT_NE(result.standardError, "");
        EXPECT_EQ(readFile(pathOf("old.html")), "kept");  // nothing written over
    }
    // Never over an image, from either mode.
    const std::string image = pathOf("disks/image-00001.vqd");
    const std::string kept = readFile(image);
    writeFile(pathOf("one.jsonl"), {});
    // This report is a sound one, so the refusal that follows can only be due to the image named
    // as the page to write.
    runExecutable({"--check", "--json", pathOf("disks/image-00002.vqd")}, {.standardOutputPath = pathOf("one.jsonl")});
    EXPECT_EQ(runExecutable({"--report", image, pathOf("one.jsonl")}).status, 2);
    EXPECT_EQ(runExecutable({"--check", "--html", image, pathOf("disks/image-00002.vqd")}).status, 2);
    // One comparison after both runs: neither mode may have changed a byte of the image.
    EXPECT_EQ(readFile(image), kept);
}

// A report is read in bounded memory, from a file or standard input: a line
// of tiny values holds no more of them than its size allows (beyond what any
// verdict holds), and images that would keep more than 400 bytes of text
// each, beyond the first 16 MiB, are refused rather than held.
TEST_F(Report, AReportCostsNoMoreThanItsImagesMayKeep)
{
    const std::string usage =
        "Usage: Disklens --report REPORT.html [--against EARLIER.jsonl] [--profile PROFILE.json] CHECK.jsonl...\n";
    // Two bytes to a value, so 15 MiB of text holds nearly 7.9 million zeros. The JSON is well
    // formed, and only the number of values gives a reason to refuse it.
    std::string tiny = R"({"type":"verdict","values":[0)";
    while (tiny.size() < (std::size_t{15} << 20))
        tiny += ",0";
    tiny += "]}\n";
    writeFile(pathOf("tiny-values.jsonl"), vqdbuild::text(tiny));
    const CommandResult values = runExecutable({"--report", pathOf("tiny.html"), pathOf("tiny-values.jsonl")});
    EXPECT_EQ(values.status, 1);
    EXPECT_NE(values.standardError.find("' is not a --check --json report: line 1: not JSON: at byte "),
              std::string::npos)
        << values.standardError;
    EXPECT_NE(values.standardError.find(systemLineEnds(" values\n" + usage)), std::string::npos)
        << values.standardError;
    // The line itself, its values as many as its share allows, and its strings: far below 230 MB.
    long allowedKiB = 96L * 1024;
#ifdef DISKLENS_ADDRESS_SANITIZER
    allowedKiB += 64L * 1024;  // the sanitizer's shadow and the memory it holds back
#endif
    EXPECT_LT(values.peakResidentKiB, allowedKiB) << "peak resident memory in KiB";

    // Verdicts of one image each, whose finding says a quarter of a mebibyte.
    const std::vector<std::string> objects =
        linesOf(runExecutable({"--check", "--json", "examples/damaged-floppy.vqd"}).standardOutput);
    // A check of one image prints two lines, its verdict and the summary. The summary is put after
    // the copies of the verdict below.
    ASSERT_EQ(objects.size(), 2u);
    std::string verdict = objects[0];
    const std::string message = R"("message":"no data block for track 50.0")";
    ASSERT_NE(verdict.find(message), std::string::npos);
    verdict.replace(verdict.find(message), message.size(), R"("message":")" + std::string(256 << 10, 'x') + "\"");
    std::string wordy;
    // 80 messages of 256 KiB are 20 MiB of text, more than the first 16 MiB and the 32000 bytes
    // that 80 images at 400 each may add.
    for (int image = 0; image < 80; ++image)
        wordy += verdict + "\n";
    writeFile(pathOf("wordy.jsonl"), vqdbuild::text(wordy + objects[1] + "\n"));
    const CommandResult refused =
        runExecutable({"--report", pathOf("wordy.html"), "-"}, {.standardInputPath = pathOf("wordy.jsonl")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.standardError,
              systemLineEnds("Quorvane Disklens V0.4 - standard input is not a --check --json report: line 32: more "
                             "text than a check report holds (400 bytes an image beyond the first 16 MiB)\n" +
                             usage));
    // A refused report leaves no page behind, not even a partial one.
    EXPECT_FALSE(fs::exists(pathOf("wordy.html")));
    // A few such images are read.
    writeFile(pathOf("wordy.jsonl"), vqdbuild::text(verdict + "\n" + objects[1] + "\n"));
    // One such image is far above 400 bytes but well within the first 16 MiB, so the share for
    // each image does not count against it yet.
    EXPECT_EQ(runExecutable({"--report", pathOf("wordy.html"), pathOf("wordy.jsonl")}).status, 0);
}

}  // namespace
}  // namespace disklens::testing
