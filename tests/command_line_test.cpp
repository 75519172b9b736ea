/*
 * Checks the tool's command line against exact exit statuses and messages, and its manual page
 * against the tables in the code. The CommandLine tests share a fixture that writes a small image
 * into a scratch folder and removes the folder afterwards; most of them run a table of argument
 * lists through runTool and compare what comes back. The ManualPage tests parse disklens.1 by its
 * roff macros, so they depend on how that page is laid out as well as on its words. A new option,
 * mode or exit status therefore has to reach the page and the expectations here together.
 */
#include "listing_capture.h"
#include "pipes.h"

#include "builder/image_builder.h"
#include "driver/driver.h"
#include "driver/exit_status.h"
#include "driver/option_table.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using vqdbuild::Bytes;

const std::string usageLine = "Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n";

// The whole of standard error for a usage error of the listing. A message may bring a line of its
// own: "Invalid line option\nunknown option '--bogus'" gives three lines in all, with the usage
// line last.
std::string usageError(const std::string& message)
{
    return "Quorvane Disklens V0.4 - " + message + "\n" + usageLine;
}

// A small image with one record of each kind that options select.
Bytes optionProbeImage()
{
    using namespace vqdbuild;
    // The ZOLT record comes first and has an empty body, so its line in the listings below is
    // fixed: offset 0, length 12. It is listed without options, while IMGE needs -i and DATA needs
    // -d.
    return join({record("ZOLT", {}), record("IMGE", imageBody({.DataID = 1})), dataRecord(Bytes{1, 2, 3}, 9)});
}

// Gives a test its own copy of the probe image, so that a test may add links, folders or output
// files beside it without disturbing the next.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = scratchDirectory("disklens-cli");
        image = utf8Path(directory / "a.vqd");
        writeFile(image, optionProbeImage());
    }
    void TearDown() override { fs::remove_all(directory); }

    // The first line of a listing. It repeats the path as it was given on the command line, so
    // callers pass the same string that they passed to the tool.
    std::string banner(const std::string& path) const
    {
        return "Quorvane Disklens V0.4 - Working on file " + path + "\n";
    }

    fs::path directory;
    std::string image;
};

// The listing's argument rules, one call for each row. The rows with two mistakes also fix which
// one is reported: a bad option before a missing file, and a missing input file before an option
// that follows it.
TEST_F(CommandLine, ArgumentTable)
{
    const std::string missing = utf8Path(directory / "missing.vqd");
    const std::string zolt = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";
    const std::string imge = "Record IMGE length=80";
    const std::string data = "Record DATA length=28";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardOutput;  // exact, or a part of it when `contains` is set
        std::string standardError;
        // Setting either of these lists turns off the exact comparison of standardOutput; the
        // output must then start with the banner, hold the parts in `contains` and hold none of
        // those in `lacks`.
        std::vector<std::string> contains{};
        std::vector<std::string> lacks{};
    };
    // Option letters add up over several arguments, and repeats or a lone "-" change nothing:
    // "-ddd", "-", "-ii" selects the same records as "-din". A dash among the letters, as in
    // "-d-i", is an error. In the row with control bytes, escape and bell must come back as '?',
    // so that an argument cannot steer the terminal through the error message.
    const std::vector<Case> cases = {
        {{}, 1, "", usageError("You must specify an input file")},
        {{"-x", image}, 1, "", usageError("Invalid line option")},
        {{"-x", missing}, 1, "", usageError("Invalid line option")},
        {{"--", image}, 1, "", usageError("Invalid line option")},
        {{"-d-i", image}, 1, "", usageError("Invalid line option")},
        // A long option is named, with the nearest known one where one is near.
        {{"--chek", image}, 1, "", usageError("Invalid line option\nunknown option '--chek' (did you mean --check?)")},
        {{"--jsno=1", image}, 1, "", usageError("Invalid line option\nunknown option '--jsno' (did you mean --json?)")},
        {{"--d", image}, 1, "", usageError("Invalid line option\nunknown option '--d' (did you mean -d?)")},
        {{"--bogus", image}, 1, "", usageError("Invalid line option\nunknown option '--bogus'")},
        {{"--x\x1b]0;t\x07", image}, 1, "", usageError("Invalid line option\nunknown option '--x?]0;t?'")},
        {{"--json=yes", image}, 1, "", usageError("--json takes no value")},
        {{"-d", "-i"}, 1, "", usageError("You must specify an input file")},
        {{missing, "-d"}, 2, "", "Could not open input file '" + missing + "'\n"},
        {{image, "-d"}, 1, "", "Misplaced option flag"},
        {{"", image}, 2, "", "Could not open input file ''\n"},
        {{image}, 0, banner(image) + zolt, ""},
        {{"-", image}, 0, banner(image) + zolt, ""},
        {{"-d", image}, 0, "", "", {zolt, data}, {imge}},
        {{"-i", image}, 0, "", "", {zolt, imge}, {data}},
        {{"-din", image}, 0, "", "", {zolt, imge, data}},
        {{"-ddd", "-", "-ii", image}, 0, "", "", {zolt, imge, data}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(callOf(test.arguments));
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, test.standardError);
        if (test.contains.empty() && test.lacks.empty()) {
            EXPECT_EQ(result.standardOutput, test.standardOutput);
        } else {
            // rfind with position 0 can match at the start alone, so this tests for a prefix
            // without searching the rest of the output.
            EXPECT_EQ(result.standardOutput.rfind(banner(image), 0), 0u);
            for (const std::string& part : test.contains)
                EXPECT_NE(result.standardOutput.find(part), std::string::npos) << part;
            for (const std::string& part : test.lacks)
                EXPECT_EQ(result.standardOutput.find(part), std::string::npos) << part;
        }
    }
}

TEST_F(CommandLine, ListsIntoTheOutputFileAndIgnoresWhatFollows)
{
    const std::string output = utf8Path(directory / "out.txt");
    // Both calls write to the same file, so the second also shows that the earlier text is
    // replaced: an appended listing would appear twice. The trailing "-d" must have no effect
    // either, since the expected text has no DATA line.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{image, output, "extra"}, std::vector<std::string>{image, output, "-d"}}) {
        const CommandResult result = runTool(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
        // A text file: on Windows its lines end in CRLF.
        EXPECT_EQ(readFile(output), systemLineEnds(banner(image) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n"));
    }
}

TEST_F(CommandLine, FileErrors)
{
    const std::string folder = utf8Path(directory);
    const std::string unwritable = utf8Path(directory / "no-such-folder" / "out.txt");
    struct Case {
        std::vector<std::string> arguments;
        std::string standardError;
    };
    // The second row has a misplaced option as well, but the folder given as input is reported
    // first, with status 2 and not 1.
    std::vector<Case> cases = {
        {{folder}, "Could not open input file '" + folder + "'\n"},
        {{folder, "-d"}, "Could not open input file '" + folder + "'\n"},
        {{image, unwritable}, "Could not open output file '" + unwritable + "': its folder does not exist\n"},
        {{image, folder}, "Could not open output file '" + folder + "': it is a folder\n"},
    };
    // These rows need special files that a platform may lack, so they join the table where a path
    // for them exists.
    if (const std::optional<std::string> full = fullDevicePath())
        cases.push_back({{image, *full}, "Could not write output file '" + *full + "'\n"});
    if (const std::optional<std::string> unreadable = unreadableFilePath())
        cases.push_back({{*unreadable}, "Could not read input file '" + *unreadable + "'\n"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.back());
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, test.standardError);
    }
    // Skipping comes after the loop so that the rows that can run are still checked; the test is
    // then shown as skipped, not as fully passed.
    if (!fullDevicePath() || !unreadableFilePath())
        GTEST_SKIP() << "Windows has no device that is always full and no file that opens but cannot be read";
}

// The output may name the image by another spelling or through a link. A hard link has a path with
// nothing in common but the folder, so comparing path text would not find it; the tool has to see
// that both names lead to one file.
TEST_F(CommandLine, RefusesToListOverTheImageItself)
{
    const Bytes original = optionProbeImage();
    fs::create_hard_link(directory / "a.vqd", directory / "hard-link.vqd");
    std::vector<std::string> sameFile = {image, utf8Path(directory / "." / "a.vqd"),
                                         utf8Path(directory / "hard-link.vqd")};
#ifdef _WIN32
    // Another spelling of the same name: forward slashes, and letters in the
    // other case, since Windows' file names are not case-sensitive.
    // Windows makes symbolic links only with rights that a user does not have by default.
    sameFile.push_back(utf8Path(directory.generic_wstring() + L"/A.VQD"));
#else
    fs::create_symlink(image, directory / "link.vqd");
    sameFile.push_back(utf8Path(directory / "link.vqd"));
#endif
    for (const std::string& output : sameFile) {
        SCOPED_TRACE(output);
        const CommandResult result = runTool({"-di", image, output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardError, "Could not open output file '" + output + "': it is the input file\n");
        EXPECT_EQ(result.standardOutput, "");
        // Opening the output for writing would already have emptied the image, so the refusal must
        // come before that. The message alone would not show it.
        EXPECT_EQ(readFile(image), std::string(original.begin(), original.end()));
    }
}

TEST_F(CommandLine, AcceptsPathsOfAnyLength)
{
    // Six folder names of 60 characters and their separators add 6 * 61 = 366 characters, which
    // puts the path over the 300 asserted below. A single name stays well under the usual limit of
    // 255, so it is the length of the path that is tested.
    fs::path deep = directory;
    for (int level = 0; level < 6; ++level)
        deep /= std::string(60, static_cast<char>('a' + level));
    fs::create_directories(deep);
    const std::string longImage = utf8Path(deep / "image.vqd");
    ASSERT_GT(longImage.size(), 300u);
    fs::copy_file(directory / "a.vqd", deep / "image.vqd");
    const CommandResult result = runTool({longImage});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, banner(longImage) + "Record ZOLT length=12 crc=86e1837e (0 - 12)\n");
    // Level by level: MinGW's runtime walks no folder whose path is longer
    // than 260 characters, so TearDown's remove_all would fail on Windows.
    fs::remove(deep / "image.vqd");
    // remove deletes a folder only when it is empty, so the image goes first and the loop climbs
    // from the deepest folder. It stops at `directory`, which TearDown removes.
    for (; deep != directory; deep = deep.parent_path())
        fs::remove(deep);
}

// Calls runCommand inside the test process, because the failing stream has to be handed over as a
// FILE.
TEST_F(CommandLine, ReportsAListingThatCouldNotBeWrittenToStandardOutput)
{
    std::vector<std::FILE*> unwritable{brokenPipeStream()};
    if (const std::optional<std::string> full = fullDevicePath())
        unwritable.push_back(openFile(full->c_str(), "w"));
    for (std::FILE* stream : unwritable) {
        ASSERT_NE(stream, nullptr);
        std::string name = "disklens";
        std::vector<char*> argv{name.data(), image.data()};
        std::FILE* standardError = temporaryStream();
        const int status = runCommand(argv, stream, standardError);
        // A listing this short may sit in the stream's buffer, where no write has failed yet. The
        // status was taken before this close, so runCommand itself must have flushed the stream
        // and noticed the error.
        std::fclose(stream);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(contentsOf(standardError), "Could not write to standard output\n");
        std::fclose(standardError);
    }
}

// --check takes its options anywhere among the paths, as GNU tools do, and
// "--" ends them; its usage errors show its own usage line.
TEST_F(CommandLine, CheckOptionsStandAnywhereAmongThePaths)
{
    // Kept apart from usageLine because --check prints its own usage. A new option of --check has
    // to be added to this text as well.
    const std::string checkUsage = "Usage: Disklens --check [--quiet] [--strict] [--json] [--jobs N] "
                                   "[--files-from LIST] [--null] [--digest] [--manifest FILE] [--html REPORT.html] "
                                   "[--against EARLIER.jsonl] [--profile PROFILE.json] PATH...\n";
    const auto checkError = [&](const std::string& message) {
        return "Quorvane Disklens V0.4 - " + message + "\n" + checkUsage;
    };
    // Damaged, so that --quiet still reports it.
    const std::string damaged = utf8Path(directory / "damaged.vqd");
    // The stored checksum is set to 1 in place of the right one, which makes the check end with
    // status 3.
    writeFile(damaged, vqdbuild::record("ZOLT", {}, {.crc = 1}));
    const std::string dashed = utf8Path(directory / "--dashed.vqd");
    writeFile(dashed, vqdbuild::record("ZOLT", {}, {.crc = 1}));
    const std::string jobs = "--jobs takes a number from 1 to 1024";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string standardError;
        std::size_t reportLines;  // when the check runs
    };
    // The report has one line for each image it shows and one more at its end, so one damaged
    // image gives 2 and the same image named twice gives 3. After "--", "--quiet" is a path: it
    // names no file, so it adds a line, and status 4 for an unreadable image outranks 3 for a
    // damaged one. Usage errors are found before a report is begun, hence 0 lines.
    const std::vector<Case> cases = {
        {{"--check", damaged, "--quiet"}, 3, "", 2},
        {{"--check", "--quiet", damaged}, 3, "", 2},
        {{"--check", damaged, damaged, "--json"}, 3, "", 3},
        {{"--check", "--", dashed}, 3, "", 2},
        {{"--check", damaged, "--", "--quiet"}, 4, "", 3},
        {{"--check", "--jobs", "0", image}, 1, checkError(jobs), 0},
        {{"--check", image, "--jobs", "abc"}, 1, checkError(jobs), 0},
        {{"--check", "--jobs=1025", image}, 1, checkError(jobs), 0},
        {{"--check", image, "--jobs"}, 1, checkError(jobs), 0},
        {{"--check"}, 1, checkError("You must specify an image or a folder to check"), 0},
        {{"--check", image, "-d"}, 1, checkError("--check reads every image as -d -i do, and takes no letters"), 0},
        {{"--check", "--null", image}, 1, checkError("--null goes with --files-from"), 0},
        // A second value would replace the first unseen; a second flag is still the flag.
        {{"--check", "--jobs", "2", image, "--jobs=3"}, 1, checkError("--jobs can be given only once"), 0},
        {{"--check", "--html", "a.html", "--html", "b.html", image}, 1, checkError("--html can be given only once"), 0},
        {{"--check", "--manifest", "m", image, "--manifest", "m"},
         1,
         checkError("--manifest can be given only once"),
         0},
        {{"--check", "--files-from", "-", "--files-from", "-"},
         1,
         checkError("--files-from can be given only once"),
         0},
        {{"--check", "--quiet", damaged, "--quiet", "--json", "--json"}, 3, "", 2},
        {{"--check", image, "--quite"},
         1,
         checkError("Invalid line option\nunknown option '--quite' (did you mean --quiet?)"),
         0},
        {{"--check", image, "--manifest"},
         1,
         checkError("--manifest needs the path of the file to write the manifest to"),
         0},
        // The listing keeps its rules: its options come before its paths.
        {{image, "--check"}, 1, "Misplaced option flag", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(callOf(test.arguments));
        const CommandResult result = runTool(test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.standardError, test.standardError);
        // Counting line ends works for the text report and the JSON one alike, and leaves their
        // wording to other tests.
        EXPECT_EQ(
            static_cast<std::size_t>(std::count(result.standardOutput.begin(), result.standardOutput.end(), '\n')),
            test.reportLines)
            << result.standardOutput;
    }
}

// The lines of the manual page's section `name`, up to the next section.
std::vector<std::string> manualSection(const std::string& manual, const std::string& name)
{
    std::vector<std::string> lines;
    // The search begins with a line end so that the heading matches only at the start of a line.
    // Adding 1 steps over that line end, and the first getline then drops the heading itself.
    std::istringstream text(manual.substr(manual.find("\n.SH " + name + "\n") + 1));
    std::string line;
    std::getline(text, line);
    while (std::getline(text, line) && !line.starts_with(".SH "))
        lines.push_back(line);
    return lines;
}

// Turns the roff escape for a hyphen into a plain one: "\-\-jobs" becomes "--jobs". After the
// erase, `at` points to the hyphen, so the search goes on from there.
std::string unescaped(std::string text)
{
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
        text.erase(at, 1);
    return text;
}

// Every option of the table has its item in the manual page, and every item is an option of the table.
TEST(ManualPage, DescribesEveryOptionOfTheTable)
{
    std::set<std::string> described;
    const std::vector<std::string> options = manualSection(readFile("disklens.1"), "OPTIONS");
    // Starts at 1 because an item is known by the line before it: .TP, then the tag in .B or .BI.
    // Other bold lines in the running text are passed over.
    for (std::size_t line = 1; line < options.size(); ++line) {
        const std::string& item = options[line];
        if (options[line - 1] != ".TP" || !(item.starts_with(".B \\-") || item.starts_with(".BI \\-")))
            continue;
        // For an item such as `.BI \-\-jobs " N"`, the macro name is cut off first, then the
        // escapes go, and the name ends at the first space or quote, which leaves "--jobs".
        const std::string name = unescaped(item.substr(item.find(' ') + 1));
        described.insert(name.substr(0, name.find_first_of(" \"")));
    }
    std::set<std::string> tabled;
    for (const OptionRow& option : optionTable)
        tabled.insert(std::string(option.name));
    // Comparing whole sets finds a gap on either side: an option without an item, and an item
    // without an option.
    EXPECT_EQ(described, tabled);
}

// Each mode's exit statuses, as its paragraph of the section lists them: the
// first paragraph is the listing's (and --tracks' and --map's), each other
// begins "With --MODE".
std::map<std::string, std::set<int>> statusesOfTheManual()
{
    // Walks the section once and keeps the current mode in `mode`; statuses go to that mode until
    // a later paragraph changes it. A mode gets an entry in the map only when a number is found
    // for it.
    std::map<std::string, std::set<int>> statuses;
    std::string mode = "listing";
    const std::vector<std::string> section = manualSection(readFile("disklens.1"), "EXIT STATUS");
    for (std::size_t line = 0; line < section.size(); ++line) {
        const std::string& text = section[line];
        // A new mode is known by three lines in a row: .PP, "With" alone, and a macro line with
        // the option's name. The bound is tested first, since the condition and its body read up
        // to two lines ahead.
        if (text == ".PP" && line + 2 < section.size() && section[line + 1] == "With") {
            const std::string named = unescaped(section[line + 2].substr(section[line + 2].find(' ') + 1));
            mode = named.substr(0, named.find_first_of(" ,:"));
        }
        if (line == 0 || section[line - 1] != ".TP" || !(text.starts_with(".B ") || text.starts_with(".BR ")))
            continue;
        // One tag may list several statuses: ".BR 129 , 130" yields 129 and 130, while the comma
        // is dropped because it is not made of digits. A comma joined to a number would drop that
        // number too, so the page must keep them apart.
        std::istringstream numbers(text.substr(text.find(' ') + 1));
        for (std::string word; numbers >> word;)
            if (word.find_first_not_of("0123456789") == std::string::npos)
                statuses[mode].insert(std::stoi(word));
    }
    return statuses;
}

TEST(ManualPage, GivesEachModesExitStatuses)
{
    // 128 plus the number of SIGHUP, SIGINT and SIGTERM.
    const std::set<int> interrupted = {129, 130, 143};
    // Written out by hand from the status constants, so a status added to a mode has to be added
    // here and in the page.
    std::map<std::string, std::set<int>> expected = {
        {"listing", {statusSuccess, statusUsageError, statusFileError}},
        {"--check",
         {statusAllSound, statusUsageError, statusReportNotWritten, statusDamaged, statusUnreadable, statusChangedSince,
          statusProfileBroken}},
        {"--profile-of", {statusSuccess, statusUsageError, statusFileError, statusDamaged, statusUnreadable}},
        {"--diff", {statusSameContent, statusDifferent, statusDiffTrouble}},
        {"--report", {statusSuccess, statusUsageError, statusFileError}},
    };
    // Of the modes listed, these two also document an end by a signal.
    expected["--check"].insert(interrupted.begin(), interrupted.end());
    expected["--report"].insert(interrupted.begin(), interrupted.end());
    const std::map<std::string, std::set<int>> described = statusesOfTheManual();
    EXPECT_EQ(described, expected);
    // Every mode of the table is among them, with the status of its usage errors.
    for (const ModeRow& mode : modeTable) {
        if (mode.operands.empty())
            continue;
        // modeOption may give null, and that mode is then looked up under "listing", as are tracks
        // and map, which have no paragraph of their own.
        const OptionRow* selecting = modeOption(mode.mode);
        const bool ownParagraph = selecting != nullptr && mode.mode != Mode::tracks && mode.mode != Mode::map;
        const std::string name = ownParagraph ? std::string(selecting->name) : "listing";
        SCOPED_TRACE(name);
        // An ASSERT, because at() in the next line would throw for a mode that the page lacks.
        ASSERT_TRUE(described.contains(name));
        EXPECT_TRUE(described.at(name).contains(mode.usageStatus));
    }
}

}  // namespace
}  // namespace disklens::testing
