/*
 * Keeps the rules of the command line as data. One table gives each option the modes that take it,
 * the value it needs, its help text and a small function that records it in the Command; the other
 * gives each mode its operand counts, messages and status for a usage error. The lookups at the
 * end hand out rows of these constant tables, so callers own nothing. The option functions check
 * nothing themselves: the one for --jobs calls std::stoul, which throws on text without a number,
 * so a value must be checked before it gets there. --html and --report share reportPath, as no
 * mode takes both.
 */
#include "driver/option_table.h"

#include <algorithm>

namespace disklens {
namespace {

// For --help and --version, which may stand beside the options of any mode. The modes are listed
// by hand, so a new one must be added here too, or those two options would not count as allowed
// with it.
constexpr ModeSet everyMode = modesOf(Mode::listing, Mode::check, Mode::tracks, Mode::map, Mode::diff, Mode::report,
                                      Mode::profileOf, Mode::help, Mode::version);

// For the rows whose option stores nothing in the Command: their effect lies in the mode the row
// names. With a real function here, a caller can run any row's function without first testing
// whether there is one. --map and --report select a mode too, but have a path to store and so
// bring their own.
void takeNothing(Command&, const char*) {}

}  // namespace

// In the order the usage lines and --help show them.
const std::array<OptionRow, 23> optionTable = {{
    {"-d", ValueKind::none, "", modesOf(Mode::listing), modesOf(Mode::listing), Mode::listing, false,
     "read every DATA record's data block, verify its checksum and list it",
     [](Command& command, const char*) { command.options.dumpData = command.letters = true; }},
    {"-i", ValueKind::none, "", modesOf(Mode::listing), modesOf(Mode::listing), Mode::listing, false,
     "list the track image (IMGE) records; with -d, every block descriptor and its streams",
     [](Command& command, const char*) { command.options.dumpImages = command.letters = true; }},
    {"-n", ValueKind::none, "", modesOf(Mode::listing), modesOf(Mode::listing), Mode::listing, false,
     "leave out the detail of noise tracks and of empty data blocks",
     [](Command& command, const char*) { command.options.skipNoise = command.letters = true; }},
    {"--check", ValueKind::none, "", modesOf(Mode::check), 0, Mode::check, true,
     "check the images and folders named, reading each as -d -i do", takeNothing},
    {"--quiet", ValueKind::none, "", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "report only the images that are neither OK nor NOTES, and the closing line",
     [](Command& command, const char*) { command.quiet = true; }},
    {"--strict", ValueKind::none, "", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "count NOTES as damage", [](Command& command, const char*) { command.strict = true; }},
    {"--json", ValueKind::none, "", modesOf(Mode::listing, Mode::check, Mode::tracks, Mode::diff),
     modesOf(Mode::check, Mode::tracks, Mode::diff), Mode::listing, false,
     "write JSON Lines for programs: the listing, with --check one object per image, with --tracks one per track,\n"
     "with --diff the comparison and one per differing track",
     [](Command& command, const char*) { command.json = true; }},
    {"--jobs", ValueKind::number, "N", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "check N images at a time, N from 1 to 1024 (default: one for each processor)",
     [](Command& command, const char* value) { command.jobs = static_cast<unsigned>(std::stoul(value)); }, 1, 1024},
    {"--files-from", ValueKind::path, "LIST", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "check the paths that LIST names, one a line (- for standard input), as well as those given",
     [](Command& command, const char* value) { command.filesFrom = value; }, 0, 0, true,
     "--files-from needs the path of a list of files, or - for standard input"},
    {"--null", ValueKind::none, "", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "the paths in LIST end in NUL bytes instead of line ends, as find -print0 writes them",
     [](Command& command, const char*) { command.nullSeparated = true; }},
    {"--digest", ValueKind::none, "", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "give each image that can be read its content digest, the same for images of the same content\n"
     "(see --diff), and the SHA-256 of its file",
     [](Command& command, const char*) { command.digest = true; }},
    {"--manifest", ValueKind::path, "FILE", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "write into FILE a line for each image read whole, with the SHA-256 of its file, that\n"
     "sha256sum -c verifies whatever bytes its path holds (implies --digest)",
     [](Command& command, const char* value) {
         // Assigned, not appended as --against does: a check writes one manifest, so the Command
         // has room for one path.
         command.manifestPath = value;
         // The manifest's lines are made of the SHA-256 sums that --digest asks for, so `--check
         // --manifest FILE` must turn them on by itself. No row ever clears the flag, so it makes
         // no difference whether --digest comes before, after or not at all.
         command.digest = true;
     },
     0, 0, false, "--manifest needs the path of the file to write the manifest to"},
    {"--html", ValueKind::path, "REPORT.html", modesOf(Mode::check), modesOf(Mode::check), Mode::check, false,
     "write the report as a page for a browser to REPORT.html too, at the end of the check",
     [](Command& command, const char* value) { command.reportPath = value; }, 0, 0, false,
     "--html needs the path of the HTML report to write"},
    {"--against", ValueKind::path, "EARLIER.jsonl", modesOf(Mode::check, Mode::report),
     modesOf(Mode::check, Mode::report), Mode::check, false,
     "say what changed in each image since the check whose --check --digest --json report is\n"
     "EARLIER.jsonl, and which of its images are gone (implies --digest); given again, the reports\n"
     "of the parts of one check are joined",
     [](Command& command, const char* value) {
         // Appended, so that the parts of one check add up: `--against a.jsonl --against b.jsonl`
         // leaves two paths, in the order given. An assignment would keep only b.jsonl, and the
         // images of a.jsonl would drop out of the comparison.
         command.againstPaths.push_back(value);
         // The earlier report is compared by its digests, so a check has to make its own to set
         // beside them.
         command.digest = true;  // --report reads digests and makes none
     },
     0, 0, false, "--against needs the path of the earlier --check --digest --json report", true},
    {"--profile", ValueKind::path, "PROFILE.json", modesOf(Mode::check, Mode::report),
     modesOf(Mode::check, Mode::report), Mode::check, false,
     "judge every image by the acceptance profile PROFILE.json too: its geometry, encoder, platforms,\n"
     "density types, track states, records, verdict and size (see --profile-of); with --report, each\n"
     "saved image whose report holds the facts of a check by a profile, the others not judged",
     [](Command& command, const char* value) { command.profilePath = value; }, 0, 0, false,
     "--profile needs the path of the profile to judge the images by"},
    {"--tracks", ValueKind::none, "", modesOf(Mode::tracks), 0, Mode::tracks, true,
     "one line per track (runs of like tracks share one) with its density, signal, bits,\n"
     "blocks and state, then a grid of the sides, cylinders across and heads down",
     takeNothing},
    {"--map", ValueKind::path, "svg_file", modesOf(Mode::map), 0, Mode::map, true,
     "draw both sides into svg_file, one ring per cylinder and one arc per block",
     [](Command& command, const char* value) { command.mapPath = value; }, 0, 0, false,
     "--map needs the path of the SVG file to write"},
    {"--diff", ValueKind::none, "", modesOf(Mode::diff), 0, Mode::diff, true,
     "compare two images of one disk: IDENTICAL bytes, the SAME content, or DIFFERENT tracks", takeNothing},
    {"--exact", ValueKind::none, "", modesOf(Mode::diff), modesOf(Mode::diff), Mode::diff, false,
     "compare the bytes of fuzzy elements too, which otherwise differ from one read of a disk to the next",
     [](Command& command, const char*) { command.exact = true; }},
    {"--report", ValueKind::path, "REPORT.html", modesOf(Mode::report), 0, Mode::report, true,
     "write REPORT.html, a page for a browser, from saved --check --json reports",
     [](Command& command, const char* value) { command.reportPath = value; }, 0, 0, false,
     "--report needs the path of the HTML report to write"},
    {"--profile-of", ValueKind::none, "", modesOf(Mode::profileOf), 0, Mode::profileOf, true,
     "write a profile that GOOD.vqd passes, named NAME (its file name when none is given)", takeNothing},
    {"--help", ValueKind::none, "", everyMode, 0, Mode::help, true, "show this help and stop", takeNothing},
    {"--version", ValueKind::none, "", everyMode, 0, Mode::version, true, "show the banner and the version and stop",
     takeNothing},
}};

// The two numbers after the operands' names are the fewest and the most operands: 1 and 2 for the
// listing, with SIZE_MAX where there is no upper limit. --map takes just 1, because its output
// file is the value of the option, while --tracks takes the output as a second operand. The --diff
// row alone gives a status of its own for usage errors: `--diff a.vqd`, one operand short of 2,
// must end with 2, since 1 would tell a script that the images differ. The description of --map is
// empty because the --tracks row describes both.
const std::array<ModeRow, 9> modeTable = {{
    {Mode::listing, "vqd_file [output_file]", 1, 2, true, false, "You must specify an input file", "", "",
     "Lists the records, tracks and streams of a VQD disk image, to standard output or output_file."},
    {Mode::check, "PATH...", 1, SIZE_MAX, false, true, "You must specify an image or a folder to check", "",
     "--check reads every image as -d -i do, and takes no letters",
     "Gives every image, and every .vqd file in the folders named, a verdict: OK, NOTES, DAMAGED or\n"
     "UNREADABLE; status 0 when all are OK or NOTES, 3 when one is DAMAGED, 4 when one is UNREADABLE;\n"
     "with --against, 5 in place of 0 when an image of the earlier check is gone or its bytes changed.\n"
     "Options may stand among the paths; -- ends them."},
    {Mode::tracks, "vqd_file [output_file]", 1, 2, false, false, "You must specify an input file",
     "Too many files: one image and one output file", "--tracks and --map take none of the listing's options",
     "Shows the disk: a table of its tracks and a grid of its sides, or a picture of both sides."},
    {Mode::map, "vqd_file", 1, 1, false, false, "You must specify an input file", "Too many files: one image",
     "--tracks and --map take none of the listing's options", ""},
    {Mode::diff, "first.vqd second.vqd", 2, 2, false, true, "You must specify the two images to compare",
     "Too many files: two images to compare", "--diff takes no options but --json and --exact",
     "Compares two images of one disk: IDENTICAL (the same bytes), SAME (the same content, and what\n"
     "else differs) or DIFFERENT (and each track that differs); status 0 for IDENTICAL and SAME,\n"
     "1 for DIFFERENT, 2 for trouble: an image that cannot be read, or a usage error.",
     statusDiffTrouble, "Standard input (-) can be only one of the two images"},
    {Mode::report, "CHECK.jsonl...", 1, SIZE_MAX, false, true,
     "You must specify the --check --json reports to show, or - for standard input", "",
     "--report takes no options but --against and --profile",
     "Shows one or more saved --check --json reports, joined as one collection, as a page for a browser:\n"
     "the counts, a table of the images to sort and filter, each image's tracks and findings."},
    {Mode::profileOf, "GOOD.vqd [NAME]", 1, 2, false, false, "You must specify the image to make a profile of",
     "Too many files: one image and a name", "--profile-of takes no options",
     "Writes to standard output an acceptance profile that GOOD.vqd passes, for --check --profile:\n"
     "its geometry, encoder, platforms, density types, track states and records, to loosen by hand;\n"
     "status 3 or 4 for a DAMAGED or UNREADABLE image, of which it makes none."},
    {Mode::help, "", 0, 0, true, false, "", "", "", ""},
    {Mode::version, "", 0, 0, true, false, "", "", "", ""},
}};

// Gives the row by reference, for callers that need a mode's usage status or messages. runCommand
// asks with Mode::listing unless parsing has chosen another mode, so an error met before that gets
// the listing's status.
const ModeRow& modeRowOf(Mode mode)
{
    // The result is dereferenced without a test for the end, which relies on each Mode having a
    // row. A new mode needs its row in modeTable before anything asks for it.
    return *std::find_if(modeTable.begin(), modeTable.end(), [&](const ModeRow& row) { return row.mode == mode; });
}

// Finds an option by its exact spelling, or gives nullptr when the table has no such name; the
// caller must test for that before using the row.
const OptionRow* optionNamed(std::string_view name)
{
    // The whole name is compared, case included, so neither a shortened `--dig` nor a joined
    // `--jobs=4` matches a row. A name must appear once in the table, as the first match wins.
    const auto row = std::find_if(optionTable.begin(), optionTable.end(),
                                  [&](const OptionRow& option) { return option.name == name; });
    // The end has to be ruled out first, for it refers to no row. `&*` turns the iterator into a
    // plain pointer, good for the whole run because the table is never destroyed before main
    // returns.
    return row == optionTable.end() ? nullptr : &*row;
}

// Goes the other way, from a mode to the option that selects it, such as Mode::map to --map. The
// listing is what runs when no such option is given, so it has none.
const OptionRow* modeOption(Mode mode)
{
    // Both conditions count. Four rows have the listing as their home (-d, -i, -n and --json) but
    // none selects it; by home alone, -d would be taken for the option that does.
    const auto row = std::find_if(optionTable.begin(), optionTable.end(),
                                  [&](const OptionRow& option) { return option.selectsMode && option.home == mode; });
    // nullptr comes back for Mode::listing alone, as each of the other eight modes has a selecting
    // row. Code that prints the option's name must allow for it.
    return row == optionTable.end() ? nullptr : &*row;
}

}  // namespace disklens
