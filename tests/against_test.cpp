// --check --against and --report --against through the executable: a
// collection checked, changed in every way a collection changes (an image
// removed, one renamed, one padded, one added, one damaged), and checked
// against the first check's report.
#include "check_json.h"
#include "child_process.h"
#include "pipes.h"
#include "test_files.h"

#include "examples/collection.h"
#include "platform/files.h"
#include "readers/json_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* folderSeparator = "\\";
#else
constexpr const char* folderSeparator = "/";
#endif

// A path as a JSON string holds it: its backslashes escaped.
std::string inJson(const std::string& path)
{
    std::string escaped;
    for (const char character : path)
        escaped += character == '\\' ? std::string("\\\\") : std::string(1, character);
    return escaped;
}

// Images of the generated collection that a check finds OK, each of its own content.
std::vector<vqdbuild::Bytes> intactImages(std::size_t count)
{
    std::vector<vqdbuild::Bytes> images;
    // The index has no upper bound: the loop ends once enough members with the verdict OK have
    // turned up, however many others lie between them.
    for (std::uint64_t index = 0; images.size() < count; ++index)
        if (const vqdbuild::CollectionMember member = vqdbuild::collectionMember(index); member.verdict == "OK")
            images.push_back(member.bytes);
    return images;
}

// What each verdict object of a --check --against --json report says of its
// change, by path: "moved from X; was ok" in the JSON's names, "" for an unchanged image.
struct JsonChanges {
    std::map<std::string, std::string> images;
    std::vector<std::string> gone;
    // The check_summary line as it was written, so that a test can search it for exact text, the
    // order of its keys included.
    std::string summary;
};

// Walks the report line by line, parses each line as one JSON object and sorts it by its type:
// gone images, the summary, and everything else as a verdict.
JsonChanges jsonChanges(const std::string& report)
{
    JsonChanges changes;
    std::size_t start = 0;
    // Only text that ends in a line feed is taken as a line; a last piece without one is not
    // parsed.
    for (std::size_t end = report.find('\n'); end != std::string::npos; end = report.find('\n', start)) {
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        const JsonDocument document(line);
        EXPECT_TRUE(document.ok()) << line;
        const JsonValue object = document.root();
        const std::string type(object.member("type")->string().value_or(""));
        const std::string path(object.member("path") ? object.member("path")->string().value_or("") : "");
        if (type == "gone") {
            // Gone images keep the order of the report, unlike the map of images. Each must carry
            // a verdict_before, which is read here without a fallback.
            changes.gone.push_back(path + " was " + std::string(*object.member("verdict_before")->string()));
        } else if (type == "check_summary") {
            changes.summary = line;
        } else {
            // The parts are joined in a fixed order: the change, then where it moved from, then
            // the earlier verdict. A container_changed with verdict_before ok thus becomes
            // "container_changed was ok".
            std::string said(object.member("change")->string().value_or("none"));
            if (const std::optional<JsonValue> from = object.member("moved_from"))
                said += " from " + std::string(*from->string());
            if (const std::optional<JsonValue> before = object.member("verdict_before"))
                said += " was " + std::string(*before->string());
            changes.images[path] = said;
        }
    }
    return changes;
}

// The line of `path` in a --check report.
std::string lineOf(const std::string& report, const std::string& path)
{
    // The space before and the " (" after the path keep it from matching elsewhere: in "[moved
    // from b.vqd]" a bracket follows the name, and in a GONE line the line's end.
    const std::size_t found = report.find(" " + path + " (");
    if (found == std::string::npos)
        return {};
    // For the report's first line rfind finds nothing and returns npos; adding 1 wraps it to 0,
    // the start of the report.
    const std::size_t start = report.rfind('\n', found) + 1;
    return report.substr(start, report.find('\n', found) - start);
}

// `report` with `words` after the detail of the line of `path`, before its digests.
std::string withChange(std::string report, const std::string& path, const std::string& words)
{
    const std::size_t line = report.find(" " + path + " (");
    EXPECT_NE(line, std::string::npos) << path;
    // The search for the digest starts at the path, so the words land in this image's line and not
    // in an earlier one. The inserted text begins with a space, and the digest keeps its own.
    report.insert(report.find(" content_digest=", line), " [" + words + "]");
    return report;
}

// `report` with `gone` before its closing line, and `counts` at that line's end.
std::string withEnding(std::string report, const std::string& gone, const std::string& counts)
{
    // Starting at size - 2 steps over the final line feed. In "A\nB\n", of 4 characters, the
    // search from 2 finds the line feed at 1, so the closing line starts at 2.
    const std::size_t closing = report.rfind('\n', report.size() - 2) + 1;
    const std::size_t lineEnd = report.size() - (report.ends_with("\r\n") ? 2 : 1);
    // The later position is filled first. Inserting the gone lines before it would move the
    // closing line's end, and lineEnd would then point into the wrong place.
    report.insert(lineEnd, "; since the earlier check: " + counts);
    report.insert(closing, gone);
    return report;
}

// Gives each test a scratch directory with a folder "disks" for the images. Reports and pages are
// written beside that folder, so a check of it does not meet them as files to check.
class Against : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory_ = scratchDirectory("disklens-against");
        fs::create_directory(directory_ / "disks");
    }
    void TearDown() override { fs::remove_all(directory_); }

    std::string pathOf(const std::string& name) const { return utf8Path(directory_ / name); }
    // As a folder's walk names it, with the system's separator.
    std::string disk(const std::string& name) const { return utf8Path(directory_ / "disks" / name); }

    // The collection's --check --digest --json report, saved as the earlier check.
    std::string saveEarlier(const std::string& name = "last.jsonl") const
    {
        std::string report = pathOf(name);
        // The file exists, empty, before the child starts with its standard output sent there.
        writeFile(report, {});
        // The digests are what a later check compares by; a report made without --digest is
        // refused as an earlier one.
        const CommandResult check =
            runExecutable({"--check", "--digest", "--json", pathOf("disks")}, {.standardOutputPath = report});
        // Status 0 is expected, so call this while the folder still holds undamaged images, before
        // a test makes its changes.
        EXPECT_EQ(check.status, 0) << check.standardError;
        return report;
    }

    fs::path directory_;
};

TEST_F(Against, EveryChangeIsNamedAndLostBytesGiveStatus5UnlessDamageWins)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(6);
    for (const char* name : {"a.vqd", "b.vqd", "c.vqd", "d.vqd", "e.vqd"})
        writeFile(disk(name), images[static_cast<std::size_t>(name[0] - 'a')]);
#ifndef _WIN32
    const std::string notUtf8 = "f\xff.vqd";  // matched by its bytes, not by its replacement characters
    writeFile(disk(notUtf8), images[0]);
#endif
    const std::string last = saveEarlier();

    fs::remove(disk("a.vqd"));
    fs::rename(disk("b.vqd"), disk("renamed.vqd"));
    vqdbuild::Bytes padded = images[2];
    padded.resize(padded.size() + 4096, 0);  // a note: NOTES now
    writeFile(disk("c.vqd"), padded);
    writeFile(disk("new.vqd"), images[5]);

    // Each line is the line of a check without --against, with its change after the detail.
    const CommandResult plain = runExecutable({"--check", "--digest", pathOf("disks")});
    ASSERT_EQ(plain.status, 0);
    std::string expected = withChange(plain.standardOutput, disk("new.vqd"), "new");
    expected = withChange(expected, disk("renamed.vqd"), "moved from " + disk("b.vqd"));
    expected = withChange(expected, disk("c.vqd"), "container changed; was OK");
#ifndef _WIN32
    const std::string unchanged = "3 unchanged";
#else
    const std::string unchanged = "2 unchanged";
#endif
    expected = withEnding(expected, systemLineEnds("GONE " + disk("a.vqd") + "\n"),
                          unchanged + ", 1 changed, 1 moved, 1 new, 1 gone");
    const CommandResult text = runExecutable({"--check", "--jobs", "3", "--against", last, pathOf("disks")});
    EXPECT_EQ(text.status, 5);
    EXPECT_EQ(text.standardOutput, expected);
    EXPECT_EQ(text.standardError, "");
    // --quiet keeps the images whose bytes changed, and the gone.
    const CommandResult quiet = runExecutable({"--check", "--quiet", "--against", last, pathOf("disks")});
    EXPECT_EQ(quiet.status, 5);
    EXPECT_NE(quiet.standardOutput.find(" [container changed; was OK] "), std::string::npos);
    EXPECT_EQ(quiet.standardOutput.find("[new]"), std::string::npos);
    EXPECT_NE(quiet.standardOutput.find("GONE "), std::string::npos);

    const std::string today = pathOf("today.jsonl");
    writeFile(today, {});
    const CommandResult json = runExecutable({"--check", "--jobs", "3", "--json", "--against", last, pathOf("disks")},
                                             {.standardOutputPath = today});
    EXPECT_EQ(json.status, 5);
#ifndef _WIN32
    const std::string command = schemaValidationOf(today);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif
    const JsonChanges changes = jsonChanges(readFile(today));
    std::map<std::string, std::string> said = {{disk("c.vqd"), "container_changed was ok"},
                                               {disk("d.vqd"), "unchanged"},
                                               {disk("e.vqd"), "unchanged"},
                                               {disk("new.vqd"), "new"},
                                               {disk("renamed.vqd"), "moved from " + disk("b.vqd")}};
#ifndef _WIN32
    said[disk("f\xef\xbf\xbd.vqd")] = "unchanged";
#endif
    EXPECT_EQ(changes.images, said);
    EXPECT_EQ(changes.gone, std::vector<std::string>{disk("a.vqd") + " was ok"});
    EXPECT_NE(changes.summary.find(R"("since_earlier":{"unchanged":)" + unchanged.substr(0, 1) +
                                   R"(,"new":1,"moved":1,"content_changed":0,"container_changed":1,"gone":1,)"
                                   R"("unseen":0,"earlier_images":)" +
                                   std::to_string(said.size()) + R"(,"matched":)" + std::to_string(said.size() - 1) +
                                   R"(,"by_sha256_alone":false},"strict":false,"status":5,)"),
              std::string::npos)
        << changes.summary;

    // A byte flipped in a data block: the disk rotted into damage, and damage wins.
    vqdbuild::Bytes rotted = images[3];
    rotted[rotted.size() / 2] ^= 0x10;
    writeFile(disk("d.vqd"), rotted);
    const CommandResult damaged = runExecutable({"--check", "--against", last, pathOf("disks")});
    EXPECT_EQ(damaged.status, 3);
    const std::string rottedLine = lineOf(damaged.standardOutput, disk("d.vqd"));
    EXPECT_TRUE(rottedLine.starts_with("DAMAGED ")) << rottedLine;
    EXPECT_NE(rottedLine.find(") [content changed; was OK] content_digest="), std::string::npos) << rottedLine;
    EXPECT_NE(damaged.standardOutput.find(systemLineEnds(", 2 changed, 1 moved, 1 new, 1 gone\n")), std::string::npos);
}

// Copies are paired with the paths gone in the order of the reports, and
// only with paths that are gone: the others are new. Moves and new images
// leave the status as it is, whatever the number of jobs.
TEST_F(Against, MovesPairEachNewPathWithAPathGoneInTheReportsOrder)
{
    // One image serves for all the files: as their digests are equal, only the order of the paths
    // can decide which one moved where.
    const std::vector<vqdbuild::Bytes> images = intactImages(1);
    for (const char* name : {"x1.vqd", "x2.vqd", "z.vqd"})
        writeFile(disk(name), images[0]);
    const std::string last = saveEarlier();
    fs::remove(disk("x1.vqd"));
    fs::remove(disk("x2.vqd"));
    // Three new copies meet two paths that are gone. y1 takes x1, y2 takes x2, and y3 finds none
    // left; z.vqd is still in place, so it cannot be y3's origin.
    for (const char* name : {"y1.vqd", "y2.vqd", "y3.vqd"})
        writeFile(disk(name), images[0]);
    std::string first;
    for (const char* jobs : {"1", "4"}) {
        const CommandResult check =
            runExecutable({"--check", "--jobs", jobs, "--json", "--against", last, pathOf("disks")});
        // Each lost path lives on under a new name, so nothing is lost and the status stays 0.
        EXPECT_EQ(check.status, 0) << jobs;
        const JsonChanges changes = jsonChanges(check.standardOutput);
        const std::map<std::string, std::string> said = {{disk("y1.vqd"), "moved from " + disk("x1.vqd")},
                                                         {disk("y2.vqd"), "moved from " + disk("x2.vqd")},
                                                         {disk("y3.vqd"), "new"},
                                                         {disk("z.vqd"), "unchanged"}};
        EXPECT_EQ(changes.images, said) << jobs;
        // A path used as the origin of a move is not listed as gone as well.
        EXPECT_TRUE(changes.gone.empty()) << jobs;
        // The comparison ends at the last "version" key; what follows it may differ from run to
        // run.
        const std::string report = check.standardOutput.substr(0, check.standardOutput.rfind("\"version\""));
        if (first.empty())
            first = report;
        // The first pass compares the report with itself; the pass with four jobs is the one that
        // tests that the order holds.
        EXPECT_EQ(report, first);
    }
}

// An earlier report of another digest version compares content by the files' SHA-256
// alone, and says so; one that predates digest_version is of version 1.
TEST_F(Against, AnotherDigestVersionComparesByTheFilesAlone)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(2);
    writeFile(disk("a.vqd"), images[0]);
    writeFile(disk("b.vqd"), images[1]);
    const std::string report = readFile(saveEarlier());
    vqdbuild::Bytes padded = images[1];
    padded.resize(padded.size() + 512, 0);
    writeFile(disk("b.vqd"), padded);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = report;
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // words is not replaced again.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // The earlier report is held as text, edited from one real report; the two cases differ in
    // digest_version alone.
    struct Case {
        std::string earlier;
        std::string bWords;
        std::string counts;
    };
    // b.vqd is padded in both cases. Under version 2 the content digests cannot be compared and
    // the SHA-256 differs, so its content counts as changed. Without the key, version 1 is
    // assumed, the content digests agree, and only the container changed.
    const Case cases[] = {
        {replaced("\"digest_version\":1", "\"digest_version\":2"), "content changed; was OK",
         "; since the earlier check (of another digest version: contents compared by sha256 alone): 1 unchanged, 1 "
         "changed, 0 moved, 0 new, 0 gone\n"},
        {replaced(",\"digest_version\":1", ""), "container changed; was OK",
         "; since the earlier check: 1 unchanged, 1 changed, 0 moved, 0 new, 0 gone\n"},
    };
    for (const Case& test : cases) {
        writeFile(pathOf("earlier.jsonl"), vqdbuild::text(test.earlier));
        const CommandResult check = runExecutable({"--check", "--against", pathOf("earlier.jsonl"), pathOf("disks")});
        EXPECT_EQ(check.status, 5);
        const std::string& out = check.standardOutput;
        EXPECT_NE(lineOf(out, disk("b.vqd")).find(") [" + test.bWords + "] content_digest="), std::string::npos) << out;
        // An unchanged image gets no words in brackets at all, so its line reads as in a check
        // without --against.
        EXPECT_EQ(lineOf(out, disk("a.vqd")).find(" ["), std::string::npos) << out;
        EXPECT_NE(out.find(systemLineEnds(test.counts)), std::string::npos) << out;
    }
}

TEST_F(Against, AReportItCannotCompareWithIsAUsageErrorThatSaysHowToMakeOne)
{
    writeFile(disk("a.vqd"), intactImages(1).front());
    const CommandResult plainJson = runExecutable({"--check", "--json", pathOf("disks")});
    writeFile(pathOf("plain.jsonl"), vqdbuild::text(plainJson.standardOutput));
    const CommandResult quietJson = runExecutable({"--check", "--quiet", "--digest", "--json", pathOf("disks")});
    writeFile(pathOf("quiet.jsonl"), vqdbuild::text(quietJson.standardOutput));
    const std::string listing = runExecutable({"--json", disk("a.vqd")}).standardOutput;
    writeFile(pathOf("listing.jsonl"), vqdbuild::text(listing.substr(0, listing.find('\n') + 1)));
    const std::string last = saveEarlier();
    const std::string how = "): make one with --check --digest --json\n";
    struct Case {
        std::string report;
        std::string why;
    };
    const Case cases[] = {
        {"plain.jsonl", "line 1: an image without its content_digest and sha256: a report of a check without --digest"},
        {"quiet.jsonl", "line 1: a check with --quiet, which leaves out the images that are OK or NOTES"},
        {"listing.jsonl",
         "line 1: not an object of a check report (a verdict, a gone or unseen image, or a check_summary)"},
    };
    for (const Case& test : cases) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--check", "--against", pathOf(test.report), pathOf("disks")},
              {"--report", pathOf("page.html"), "--against", pathOf(test.report), last}}) {
            const CommandResult result = runExecutable(arguments);
            EXPECT_EQ(result.status, 1) << test.report;
            EXPECT_EQ(result.standardOutput, "");
            EXPECT_NE(result.standardError.find(systemLineEnds("'" + pathOf(test.report) +
                                                               "' is not a report to compare with (" + test.why + how)),
                      std::string::npos)
                << result.standardError;
        }
    }
    // The reports --report shows are held to the same.
    const CommandResult report =
        runExecutable({"--report", pathOf("page.html"), "--against", last, pathOf("plain.jsonl")});
    EXPECT_EQ(report.status, 1);
    EXPECT_NE(report.standardError.find("make them with --check --digest --json"), std::string::npos);
    EXPECT_FALSE(fs::exists(directory_ / "page.html"));

    EXPECT_EQ(runExecutable({"--check", "--against", pathOf("missing.jsonl"), pathOf("disks")}).status, 2);
    // The earlier report is never written over.
    const std::string kept = readFile(last);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--check", "--against", last, "--html", last, pathOf("disks")},
          {"--check", "--against", last, "--manifest", last, pathOf("disks")},
          {"--report", last, "--against", last, pathOf("quiet.jsonl")}}) {
        const CommandResult result = runExecutable(arguments);
        EXPECT_EQ(result.status, 2) << arguments.back();
        EXPECT_NE(result.standardError.find("it is the earlier check's report"), std::string::npos);
        EXPECT_EQ(readFile(last), kept);
    }
}

// The page of a check against an earlier one is the page --report makes of
// its saved report, and the page --report --against makes of a plain one.
TEST_F(Against, ThePageShowsTheChangesHoweverItIsMade)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(3);
    writeFile(disk("a.vqd"), images[0]);
    writeFile(disk("b.vqd"), images[1]);
    const std::string last = saveEarlier();
    fs::remove(disk("a.vqd"));
    writeFile(disk("c.vqd"), images[2]);
    const std::string today = pathOf("today.jsonl");
    writeFile(today, {});
    const CommandResult check =
        runExecutable({"--check", "--json", "--against", last, "--html", pathOf("check.html"), pathOf("disks")},
                      {.standardOutputPath = today});
    EXPECT_EQ(check.status, 5);
    const std::string page = readFile(pathOf("check.html"));
    EXPECT_NE(page.find(R"(<span class="count" data-change-count="gone">1</span> gone)"), std::string::npos);
    EXPECT_NE(page.find(R"(<span class="count" data-change-count="new">1</span> new)"), std::string::npos);
    EXPECT_NE(page.find("<li data-verdict-before=\"ok\">" + disk("a.vqd") + " (was OK)</li>"), std::string::npos);
    EXPECT_NE(page.find(R"(<select id="change-filter">)"), std::string::npos);
    // The check compared with says since which check; a saved report does not name it, and is the same page but that.
    const std::size_t since = page.find("<p class=\"facts\" id=\"earlier\">Compared with the check of ");
    ASSERT_NE(since, std::string::npos);
    EXPECT_NE(page.find(" in <code>" + last + "</code>, of the images in <code>" + pathOf("disks") + folderSeparator +
                            "</code></p>\n",
                        since),
              std::string::npos);
    std::string unnamed = page;
    unnamed.erase(since, page.find('\n', since) + 1 - since);
    EXPECT_EQ(runExecutable({"--report", pathOf("saved.html"), today}).status, 0);
    EXPECT_EQ(readFile(pathOf("saved.html")), unnamed);

    // Compared by --report: the same changes, the counts made from the images.
    const std::string plain = pathOf("plain.jsonl");
    writeFile(plain, {});
    runExecutable({"--check", "--digest", "--json", pathOf("disks")}, {.standardOutputPath = plain});
    const CommandResult report = runExecutable({"--report", pathOf("compared.html"), "--against", last, plain});
    EXPECT_EQ(report.status, 0) << report.standardError;
    const std::string compared = readFile(pathOf("compared.html"));
    for (const std::string& shown :
         {std::string(R"(data-change-count="unchanged">1<)"), std::string(R"(data-change-count="gone">1<)"),
          "<li data-verdict-before=\"ok\">" + disk("a.vqd") + " (was OK)</li>",
          // b.vqd unchanged and c.vqd new, each with no verdict before
          std::string(R"("changes":"0 1 ")")})
        EXPECT_NE(compared.find(shown), std::string::npos) << shown;

    // A report cut short, of a check that was killed, may lack images that are there: none is gone.
    const std::string whole = readFile(plain);
    writeFile(pathOf("cut.jsonl"), vqdbuild::text(whole.substr(0, whole.rfind("{\"type\":\"check_summary\""))));
    EXPECT_EQ(runExecutable({"--report", pathOf("cut.html"), "--against", last, pathOf("cut.jsonl")}).status, 0);
    const std::string cut = readFile(pathOf("cut.html"));
    EXPECT_NE(cut.find(R"(data-change-count="new">1<)"), std::string::npos);
    EXPECT_EQ(cut.find(R"(data-change-count="gone">)"), std::string::npos);
    EXPECT_EQ(cut.find(R"(<details id="gone">)"), std::string::npos);
}

// An earlier image not seen tonight is gone only where the walk read the
// folder it lay in and found nothing: one under no path given is carried
// unseen with its facts, and a change made meanwhile is reported the night
// it is seen again; the images of a deleted folder are gone.
TEST_F(Against, WhatTheWalkDidNotSeeIsCarriedUnseenAndComparedWhenSeenAgain)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(4);
    fs::create_directories(directory_ / "disks" / "sub");
    fs::create_directories(directory_ / "disks" / "old");
    writeFile(disk("a.vqd"), images[0]);
    writeFile(utf8Path(directory_ / "disks" / "sub" / "b.vqd"), images[1]);
    writeFile(utf8Path(directory_ / "disks" / "old" / "c.vqd"), images[2]);
    const std::string last = saveEarlier();

    // The first night, a part alone: what lies outside it is unseen, not gone, and leaves the status at 0.
    writeFile(disk("a.vqd"), images[3]);  // changed while unseen
    const std::string part = pathOf("part.jsonl");
    writeFile(part, {});
    const CommandResult first = runExecutable(
        {"--check", "--json", "--against", last, utf8Path(directory_ / "disks" / "sub")}, {.standardOutputPath = part});
    EXPECT_EQ(first.status, 0) << first.standardError;
    const std::string carried = readFile(part);
    EXPECT_EQ(carried.find("\"type\":\"gone\""), std::string::npos) << carried;
    for (const std::string& name : {disk("a.vqd"), utf8Path(directory_ / "disks" / "old" / "c.vqd")}) {
        const std::size_t at = carried.find("{\"type\":\"unseen\",\"path\":\"" + inJson(name) + "\"");
        ASSERT_NE(at, std::string::npos) << carried;
        const std::string object = carried.substr(at, carried.find('\n', at) - at);
        for (const char* field : {"\"verdict_before\":\"ok\"", "\"content_digest\":\"", "\"sha256\":\"",
                                  "\"digest_version\":1", "\"last_seen\":\""})
            EXPECT_NE(object.find(field), std::string::npos) << object;
    }
    EXPECT_NE(carried.find(R"("gone":0,"unseen":2,"oldest_last_seen":")"), std::string::npos) << carried;
#ifndef _WIN32
    const std::string command = schemaValidationOf(part);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#endif

    // The next night, the whole again: the change made while unseen is reported, the deleted folder's image gone.
    fs::remove_all(directory_ / "disks" / "old");
    const CommandResult next = runExecutable({"--check", "--json", "--against", part, pathOf("disks")});
    EXPECT_EQ(next.status, 5);
    const JsonChanges changes = jsonChanges(next.standardOutput);
    const std::map<std::string, std::string> said = {{disk("a.vqd"), "content_changed"},
                                                     {utf8Path(directory_ / "disks" / "sub" / "b.vqd"), "unchanged"}};
    EXPECT_EQ(changes.images, said);
    EXPECT_EQ(changes.gone, std::vector<std::string>{utf8Path(directory_ / "disks" / "old" / "c.vqd") + " was ok"});
    EXPECT_NE(changes.summary.find(R"("gone":1,"unseen":0,"earlier_images":3,"matched":2,)"), std::string::npos)
        << changes.summary;
}

// The parts of one night, given as several reports or joined by cat, are one
// earlier check: a path seen by two of its checks is refused, naming both,
// and one seen by a check and carried unseen by another is seen.
TEST_F(Against, ThePartsOfAnEarlierCheckAreJoinedAndAPathSeenTwiceIsRefused)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(2);
    fs::create_directories(directory_ / "disks" / "one");
    fs::create_directories(directory_ / "disks" / "two");
    writeFile(utf8Path(directory_ / "disks" / "one" / "a.vqd"), images[0]);
    writeFile(utf8Path(directory_ / "disks" / "two" / "b.vqd"), images[1]);
    const std::string whole = saveEarlier();
    const auto partAgainst = [&](const std::string& folder, const std::string& name) {
        std::string report = pathOf(name);
        writeFile(report, {});
        runExecutable({"--check", "--json", "--against", whole, utf8Path(directory_ / "disks" / folder)},
                      {.standardOutputPath = report});
        return report;
    };
    const std::string one = partAgainst("one", "one.jsonl");  // sees a, carries b unseen
    const std::string two = partAgainst("two", "two.jsonl");  // sees b, carries a unseen
    writeFile(pathOf("joined.jsonl"), vqdbuild::text(readFile(one) + readFile(two)));
    for (const std::vector<std::string>& earlier :
         {std::vector<std::string>{"--against", one, "--against", two}, {"--against", pathOf("joined.jsonl")}}) {
        std::vector<std::string> arguments = {"--check", "--json"};
        arguments.insert(arguments.end(), earlier.begin(), earlier.end());
        arguments.push_back(pathOf("disks"));
        const CommandResult check = runExecutable(arguments);
        EXPECT_EQ(check.status, 0) << check.standardError;
        EXPECT_EQ(
            jsonChanges(check.standardOutput).images,
            (std::map<std::string, std::string>{{utf8Path(directory_ / "disks" / "one" / "a.vqd"), "unchanged"},
                                                {utf8Path(directory_ / "disks" / "two" / "b.vqd"), "unchanged"}}));
    }

    // --report joins them by the same rule: each image once, none unseen; a report named twice is refused.
    const CommandResult page = runExecutable({"--report", pathOf("parts.html"), one, two});
    EXPECT_EQ(page.status, 0) << page.standardError;
    EXPECT_EQ(readFile(pathOf("parts.html")).find(R"(data-change-count="unseen")"), std::string::npos);
    const CommandResult twice = runExecutable({"--report", pathOf("twice.html"), one, one});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.standardError.find("The check report '" + one + "' is named twice"), std::string::npos)
        << twice.standardError;
    // A path in two reports: both named.
    const CommandResult both = runExecutable({"--report", pathOf("both.html"), one, whole});
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.standardError.find("(a path checked twice, in '" + one + "' and '" + whole + "': "),
              std::string::npos)
        << both.standardError;
    EXPECT_EQ(runExecutable({"--report", pathOf("one.html"), one}).status, 0);
    EXPECT_NE(readFile(pathOf("one.html")).find(R"(data-change-count="unseen">1<)"), std::string::npos);

    const std::string wholeText = readFile(whole);
    const std::string firstLine = wholeText.substr(0, wholeText.find('\n') + 1);
    writeFile(pathOf("twice.jsonl"), vqdbuild::text(firstLine + wholeText));
    const std::string a = utf8Path(directory_ / "disks" / "one" / "a.vqd");
    struct Case {
        std::vector<std::string> earlier;
        std::string why;
    };
    const Case cases[] = {
        {{"--against", pathOf("twice.jsonl")}, "a path checked twice in '" + pathOf("twice.jsonl") + "': " + a},
        {{"--against", whole, "--against", one},
         "a path checked in two parts, '" + whole + "' and '" + one + "': " + a},
        {{"--against", pathOf("joined.jsonl"), "--against", whole},
         "a path checked in two parts, '" + pathOf("joined.jsonl") + "' (its check 1) and '" + whole + "': " + a},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments = {"--check"};
        arguments.insert(arguments.end(), test.earlier.begin(), test.earlier.end());
        arguments.push_back(pathOf("disks"));
        const CommandResult check = runExecutable(arguments);
        EXPECT_EQ(check.status, 1) << test.why;
        EXPECT_NE(check.standardError.find("(" + test.why + ")"), std::string::npos) << check.standardError;
    }
}

// A report cut in a line, or ending without its check_summary, is of a
// check that was killed: read, it would make every image after the cut new.
TEST_F(Against, AReportCutShortIsRefusedNamingTheOneToUseInstead)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(2);
    writeFile(disk("a.vqd"), images[0]);
    writeFile(disk("b.vqd"), images[1]);
    const std::string whole = readFile(saveEarlier());
    const std::size_t second = whole.find('\n') + 1;
    for (const std::string& cut :
         {whole.substr(0, second), whole.substr(0, second + 20), whole.substr(0, whole.size() - 1)}) {
        writeFile(pathOf("cut.jsonl"), vqdbuild::text(cut));
        const CommandResult check = runExecutable({"--check", "--against", pathOf("cut.jsonl"), pathOf("disks")});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.standardOutput, "");
        EXPECT_NE(check.standardError.find("'" + pathOf("cut.jsonl") +
                                           "' is cut short (its check was killed before its check_summary): compare "
                                           "with the report that check was compared with, the last one whole"),
                  std::string::npos)
            << check.standardError;
    }
}

// An earlier check of other paths matches nothing, and the closing line says why that may be.
TEST_F(Against, AnEarlierCheckThatMatchesNothingSaysSo)
{
    writeFile(disk("a.vqd"), intactImages(1).front());
    const std::string last = saveEarlier();
    fs::rename(directory_ / "disks", directory_ / "elsewhere");
    const CommandResult check = runExecutable({"--check", "--against", last, pathOf("elsewhere")});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.standardOutput.find("0 gone, 1 unseen (the oldest last seen "), std::string::npos)
        << check.standardOutput;
    EXPECT_NE(check.standardOutput.find(
                  "; none of the 1 earlier image matched by path or by file: is the earlier check of another "
                  "collection, or were its paths given otherwise (relative against absolute)?"),
              std::string::npos)
        << check.standardOutput;
    const CommandResult json = runExecutable({"--check", "--json", "--against", last, pathOf("elsewhere")});
    EXPECT_NE(json.standardOutput.find(R"("earlier_images":1,"matched":0,"few_matched":true,)"), std::string::npos)
        << json.standardOutput;

    // Under a tenth: one of eleven matched, a part of the earlier check given alone. A tenth or more says nothing.
    const std::vector<vqdbuild::Bytes> images = intactImages(11);
    fs::create_directory(directory_ / "disks");
    for (std::size_t index = 0; index < images.size(); ++index)
        writeFile(disk("i" + std::to_string(index) + ".vqd"), images[index]);
    const std::string eleven = saveEarlier("eleven.jsonl");
    const CommandResult few = runExecutable({"--check", "--against", eleven, disk("i0.vqd")});
    EXPECT_NE(few.standardOutput.find("; only 1 of the 11 earlier images matched by path or by file: "),
              std::string::npos)
        << few.standardOutput;
    const CommandResult enough = runExecutable({"--check", "--against", eleven, disk("i0.vqd"), disk("i1.vqd")});
    EXPECT_EQ(enough.standardOutput.find("earlier images matched"), std::string::npos) << enough.standardOutput;
}

#ifndef _WIN32
// An interrupted check cannot tell gone from moved: it names none gone.
TEST_F(Against, AnInterruptedCheckNamesNoImageGone)
{
    const std::vector<vqdbuild::Bytes> images = intactImages(2);
    writeFile(disk("a.vqd"), images[0]);
    writeFile(disk("b.vqd"), images[1]);
    const std::string last = saveEarlier();
    fs::remove(disk("b.vqd"));
    NamedPipe gate(utf8Path(directory_));
    Child child = startExecutable({"--check", "--jobs", "1", "--against", last, disk("a.vqd"), gate.path()});
    // One job: once it opens the FIFO, the image before it is reported. Its writer stays, so that it ends no read.
    int writer = -1;
    waitUntil([&] { return (writer = ::open(gate.path().c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    ::kill(child.pid, SIGINT);
    const CommandResult result = waitFor(child);
    ::close(writer);
    EXPECT_EQ(result.status, 130);
    const std::string& report = result.standardOutput;
    EXPECT_EQ(report.find("GONE"), std::string::npos) << report;
    EXPECT_TRUE(report.starts_with("Interrupted after ") || report.find("\nInterrupted after ") != std::string::npos)
        << report;
    EXPECT_NE(report.find(" changed, 0 moved, 0 new, "), std::string::npos) << report;
    EXPECT_NE(report.find(" unseen (the oldest last seen "), std::string::npos) << report;
}
#endif

}  // namespace
}  // namespace disklens::testing
