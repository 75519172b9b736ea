// The words of a check's report that come from its ending and its progress:
// the closing line and summary of a strict or interrupted check, and the
// progress line, which is pure formatting.
#include "check_json.h"

#include "writers/check/check.h"

#include <gtest/gtest.h>

#include <string>

namespace disklens::testing {
namespace {

// Runs `write` on an Output that collects into a string, and returns what it wrote, so a test can
// compare a writer's output byte for byte. A lambda passed here may also store the writer's return
// value in a variable of its caller.
template <typename Write>
std::string written(Write write)
{
    std::string text;
    Output out = memoryOutput(text);
    write(out);
    // Before `text` is returned, so that bytes the Output still holds are in the result.
    flushOutput(out);
    return text;
}

// In the order OK, NOTES, DAMAGED, UNREADABLE. They add up to 8, the count of images that the
// expected lines below begin with or give after "Interrupted after".
const CheckTally tally{{5, 2, 1, 0}};

TEST(CheckReport, ClosingLinesAndSummaries)
{
    struct Case {
        CheckEnding ending;
        std::string line;
        std::string summary;
    };
    // The status is handed in and comes out in the JSON as given; 130 and 143 are 128 plus the
    // numbers of SIGINT and SIGTERM. Strict leaves the counts alone: DAMAGED stays 1, and the 2
    // NOTES are named beside it. When interrupted, the 8 comes from the tally and the 1000 from
    // `total`. The last case has a total of 1, which no run with 8 images done would give, to show
    // that "image" follows the total and not the tally.
    const Case cases[] = {
        {{.total = 8, .status = 3},
         "8 images checked: 5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE\n",
         R"({"type":"check_summary","images":8,"ok":5,"notes":2,"damaged":1,"unreadable":0,"strict":false,"status":3})"
         "\n"},
        {{.strict = true, .total = 8, .status = 3},
         "8 images checked: 5 OK, 2 NOTES, 1 DAMAGED (+2 NOTES counted as damage), 0 UNREADABLE\n",
         R"({"type":"check_summary","images":8,"ok":5,"notes":2,"damaged":1,"unreadable":0,"strict":true,"status":3})"
         "\n"},
        {{.interrupted = true, .total = 1000, .status = 130},
         "Interrupted after 8 of 1000 images: 5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE\n",
         R"({"type":"check_summary","images":8,"ok":5,"notes":2,"damaged":1,"unreadable":0,"interrupted":true,)"
         R"("images_total":1000,"strict":false,"status":130})"
         "\n"},
        {{.strict = true, .interrupted = true, .total = 1, .status = 143},
         "Interrupted after 8 of 1 image: 5 OK, 2 NOTES, 1 DAMAGED (+2 NOTES counted as damage), 0 UNREADABLE\n",
         R"({"type":"check_summary","images":8,"ok":5,"notes":2,"damaged":1,"unreadable":0,"interrupted":true,)"
         R"("images_total":1,"strict":true,"status":143})"
         "\n"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(written([&](Output& out) { writeClosingLine(out, tally, test.ending); }), test.line);
        // The version, start, duration and options go, and the brace that closes the summary
        // stays, so the expected text ends right after the status.
        EXPECT_EQ(withoutRunFields(written([&](Output& out) { writeCheckSummaryJson(out, tally, test.ending); })),
                  test.summary);
    }
    // With a total of 1, the uninterrupted line says "image" too.
    EXPECT_EQ(written([](Output& out) {
                  writeClosingLine(out, {{1, 0, 0, 0}}, {.total = 1});
              }),
              "1 image checked: 1 OK, 0 NOTES, 0 DAMAGED, 0 UNREADABLE\n");
}

// What the report page says of the run, last in the summary.
TEST(CheckReport, TheSummaryEndsWithTheRun)
{
    using namespace std::chrono;
    // The last second of a leap day, so that a slip in the date or a shift of the time zone would
    // show in `started`.
    const CheckEnding ending{.total = 8,
                             .status = 3,
                             .started = sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59},
                             .milliseconds = 61234,
                             .options = {.digest = true, .jobs = 4}};
    // Compared without withoutRunFields, since the run's members are what is tested here. Options
    // left at their defaults are written too, as false.
    EXPECT_EQ(written([&](Output& out) { writeCheckSummaryJson(out, tally, ending); }),
              R"({"type":"check_summary","images":8,"ok":5,"notes":2,"damaged":1,"unreadable":0,"strict":false,)"
              R"("status":3,"version":")" DISKLENS_VERSION R"(","started":"2024-02-29T23:59:59Z","duration_ms":61234,)"
              R"("options":{"digest":true,"quiet":false,"files_from":false,"jobs":4,"against":false}})"
              "\n");
}

TEST(CheckReport, ProgressLine)
{
    // The escape byte must come out as '?', or the name could drive the terminal. The two bytes
    // \xc3\xa9 are one character in one column, so the path has 43 bytes and 42 columns.
    const std::string path = "/archive/disks/amiga/\x1b[31mgames/caf\xc3\xa9-2.vqd";
    struct Case {
        const char* name;
        ProgressFacts facts;
        std::string line;
    };
    // Shares are rounded down: 1 of 3 bytes is 33%, 412000 of 1000000 images 41%. 3723 seconds are
    // 1:02:03. At width 93 the line takes 89 columns, and " 1 DAMAGED," would add 11. At width 80
    // the time left gives way as well as the counts: the line takes 69 columns, and " 1:02:03
    // left:" would add 14. At width 21 the 20 columns of "1/2 images, 50% done" are all that fits.
    const Case cases[] = {
        {"the share is of the bytes, not of the images",
         {.done = 12, .total = 1000, .bytesDone = 500, .bytesTotal = 1000, .tally = tally, .width = 200},
         "12/1000 images, 50% done: 5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE"},
        {"without sizes, of the images",
         {.done = 12, .total = 48, .tally = tally, .width = 200},
         "12/48 images, 25% done: 5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE"},
        {"the time left, and the path made printable",
         {.done = 1,
          .total = 2,
          .bytesDone = 1,
          .bytesTotal = 3,
          .secondsLeft = 3723,
          .tally = tally,
          .reading = path,
          .width = 200},
         "1/2 images, 33% done, 1:02:03 left: 5 OK, 2 NOTES, 1 DAMAGED, 0 UNREADABLE; "
         "/archive/disks/amiga/?[31mgames/caf\xc3\xa9-2.vqd"},
        {"a path shortened in its middle, by characters, and the counts cut after a part",
         {.done = 1, .total = 2, .secondsLeft = 41, .tally = tally, .reading = path, .width = 93},
         "1/2 images, 50% done, 0:41 left: 5 OK, 2 NOTES, ...; /archive/disks/a...mgames/caf\xc3\xa9-2.vqd"},
        {"long counts give way to the path, part by part",
         {.done = 412000,
          .total = 1000000,
          .secondsLeft = 3723,
          .tally = {{380000, 21000, 9000, 2000}},
          .reading = path,
          .width = 80},
         "412000/1000000 images, 41% done, ...; /archive/disks...mes/caf\xc3\xa9-2.vqd"},
        {"a short path whole, and counts cut before it",
         {.done = 1, .total = 2, .tally = tally, .reading = "disks/a.vqd", .width = 70},
         "1/2 images, 50% done: 5 OK, 2 NOTES, 1 DAMAGED, ...; disks/a.vqd"},
        {"a line cut short of the last column",
         {.done = 1, .total = 2, .tally = tally, .width = 21},
         "1/2 images, 50% done"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::size_t columns = 0;
        // The lambda sets `columns` while this line is checked, so the two checks of it must come
        // after.
        EXPECT_EQ(written([&](Output& out) { columns = writeProgress(out, test.facts); }), test.line);
        EXPECT_LT(columns, test.facts.width);
        // The expected lines are ASCII but for one \xc3\xa9 at most, so their columns are their
        // bytes, less one where it occurs. A case with other multibyte characters needs its
        // columns given, as in the next test.
        EXPECT_EQ(columns, test.line.size() - (std::string(test.line).find("\xc3\xa9") != std::string::npos ? 1 : 0));
    }
}

// A wide character takes two columns and a combining mark none, so the line
// fits the terminal by its columns, and a mark stays with its letter.
TEST(CheckReport, ProgressLineFitsByColumns)
{
    struct Case {
        std::string reading;
        std::string shownPath;
        // Given by hand, since the bytes of these names do not tell their width.
        std::size_t columns;
    };
    // The text before the path, "1/2 images, 50% done: ...; ", takes 27 columns and each shortened
    // path 19: 8 before the dots, 3 for them and 8 after, 46 in all. The first line has 51 bytes,
    // so fitting by bytes would cut it further at width 50. In the second, \xcc\x81 is the
    // combining mark, which must not be parted from its "e".
    const Case cases[] = {
        {"/\xe6\x97\xa5\xe6\x9c\xac/"
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf"
         "\xe7\xac\xac\xe4\xba\x8c\xe5\xb7\xbb.vqd",
         "/\xe6\x97\xa5\xe6\x9c\xac/\xe6\x97\xa5...\xe4\xba\x8c\xe5\xb7\xbb.vqd", 46},
        {"/disks/cafe\xcc\x81-cafe\xcc\x81-cafe\xcc\x81-cafe\xcc\x81.vqd", "/disks/c...cafe\xcc\x81.vqd", 46},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shownPath);
        std::size_t columns = 0;
        const ProgressFacts facts{.done = 1, .total = 2, .tally = tally, .reading = test.reading, .width = 50};
        EXPECT_EQ(written([&](Output& out) { columns = writeProgress(out, facts); }),
                  "1/2 images, 50% done: ...; " + test.shownPath);
        EXPECT_EQ(columns, test.columns);
    }
}

}  // namespace
}  // namespace disklens::testing
