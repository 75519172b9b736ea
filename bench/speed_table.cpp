// The table of speed goals, measured side by side in one run: each group of
// commands takes turns round after round on the same files, and each ratio is
// the median of its rounds' ratios. Against the reading threads
// (disklens_read_threads, looked for beside this program), cat, cksum and
// openssl through xargs -P, and an earlier build, whose user instructions
// callgrind counts beside this build's (under valgrind the CRC-32 takes the
// method valgrind's processor offers, in both builds alike). Then the peak
// memory of the checks beside the bounds they keep:
//   disklens_speed_table disklens=PATH collection=DIR copies=DIR many-copies=DIR large=IMAGE
//       counted=IMAGE image=IMAGE restamped=IMAGE disk=IMAGE map=SVG lists=DIR [rounds=N]
//       [baseline=PATH [baseline-name=NAME]] [fuzz=TARGET:EXECUTIONS_A_SECOND]...
// collection: images of about 1.4 MiB; copies and many-copies: copies of one
// 1.2 KB image (5,000 and 50,000); large: the 256 MiB image; counted: the
// 16 MiB image callgrind runs on; image and restamped: two 64 MiB images of
// one content; disk: a disk of 84 cylinders and two heads; map: where --map writes; lists: where the lists of files
// that xargs reads and callgrind's counts are written. A fuzz figure comes from the fuzz targets' own run
// (bench/fuzz_rates).
#include "command_timing.h"
#include "image_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

using namespace benchtiming;

namespace {

// One line of the table, its cells already text; an empty cell prints as blanks. The functions
// below fill it by position, so the order of the members matters.
struct Row {
    std::string work;
    std::string measured;
    std::string goal;
    std::string moonshot;
    std::string verdict;
};

// The format must take exactly one double. The buffer holds 63 characters, and snprintf cuts off
// what is longer.
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A goal's figure as the table gives it: 1.5, 1.15, 2.0.
std::string goalFigure(double value)
{
    std::string text = formatted("%.2f", value);
    // At most one zero goes, so a whole number keeps a decimal: 2.00 becomes 2.0, not 2.
    if (text.ends_with('0'))
        text.pop_back();
    return text;
}

// A ratio held to at most `goal` (and `moonshot`, when there is one).
Row ratioRow(std::string work, double ratio, double goal, std::optional<double> moonshot, const char* unit = "x")
{
    // The local string hides the function of the same name, hence the qualified call. The
    // unrounded ratio is judged: 1.504 prints as 1.50x and still misses a goal of 1.5.
    std::string verdict = benchtiming::verdict(ratio <= goal);
    if (moonshot && ratio <= *moonshot)
        verdict += ", and the moonshot";
    return {std::move(work), formatted("%.2f", ratio) + unit, "at most " + goalFigure(goal) + unit,
            moonshot ? goalFigure(*moonshot) + unit : "", verdict};
}

// A ratio printed for what it tells, held to no goal.
Row infoRow(std::string work, double ratio)
{
    return {std::move(work), formatted("%.2fx", ratio), "", "", ""};
}

// Keeps the row in the table with the reason in place of a figure, so that a gap shows.
Row unmeasured(std::string work, const std::string& why)
{
    return {std::move(work), "not measured: " + why, "", "", ""};
}

std::string count(std::size_t value)
{
    // Commas go in from the right, which leaves the positions still to come valid: 1234567 becomes
    // 1234,567 and then 1,234,567.
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

double mebibytes(long kibibytes)
{
    return static_cast<double>(kibibytes) / 1024;
}

std::string fileSize(const std::string& path)
{
    // Undoes the division by a million and divides by 1,048,576 instead: 268,435,456 bytes read
    // "256 MiB". A file that cannot be examined reads "0 MiB".
    return formatted("%.0f MiB", fileMegabytes(path) * 1e6 / (1 << 20));
}

// A run's peak resident memory beside the bound it keeps.
struct MemoryBound {
    // boundMiB is what the peak is compared with, and bound is the wording printed for it, so the
    // two must be changed together.
    std::string what;
    long peakKiB;
    double boundMiB;
    std::string bound;
};

// A folder of images, and the list of its files for xargs -0 -a.
struct ImageSet {
    std::string folder;
    std::string list;
    // Both totals are gathered while the list is written: files sets the size of the xargs batches
    // and the time an image, bytes the average size.
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

class SpeedTable {
public:
    // Members are initialised in the order of their declaration, and these depend on it: option()
    // reads options_, jobs_ needs processors_, and xargsName_ needs jobs_. Moving a declaration
    // would read a member before it exists.
    SpeedTable(std::map<std::string, std::string> options, const char* program)
        : options_(std::move(options)), disklens_(option("disklens")),
          readers_((std::filesystem::path(program).parent_path() / "disklens_read_threads").string()),
          rounds_(std::max(1, std::atoi(options_["rounds"].empty() ? "7" : options_["rounds"].c_str()))),
          processors_(std::max(1u, std::thread::hardware_concurrency())), jobs_(std::to_string(processors_)),
          xargsName_("xargs -P " + jobs_)
    {}

    void collectionCheck(const ImageSet& collection);
    void smallImages(const ImageSet& copies);
    void largeImage();
    void instructions();
    void collectionDigests(const ImageSet& collection);
    void smallDigests(const ImageSet& copies);
    void imagePair();
    void diskMap();
    void fuzzTargets(const std::vector<std::pair<std::string, double>>& rates);
    void print() const;

    // The images of a folder, their list written under lists=. The names are
    // not kept: what this process holds counts into every peak it measures.
    ImageSet imageSet(const std::string& key, const std::string& listName) const
    {
        // The remaining members keep their zeros and are counted up in the loop.
        ImageSet set{option(key), option("lists") + "/" + listName};
        std::ofstream list(set.list, std::ios::binary | std::ios::trunc);
        for (const std::string& file : imageFiles({set.folder})) {
            // A null byte ends each path, as xargs -0 expects, so spaces and line breaks in names
            // do no harm.
            list << file << '\0';
            struct stat status {};
            if (::stat(file.c_str(), &status) == 0)
                set.bytes += static_cast<std::uint64_t>(status.st_size);
            ++set.files;
        }
        // The flush shows whether the writes succeeded. An empty set is refused here because later
        // figures divide by the number of files.
        if (set.files == 0 || !list.flush())
            throw std::runtime_error("no images in " + set.folder + ", or " + set.list + " could not be written");
        return set;
    }

private:
    std::string option(const std::string& key) const
    {
        // A key that was not given reads as empty, the same as one given without a value; find()
        // also leaves the map unchanged, as a const method must.
        const auto found = options_.find(key);
        return found == options_.end() ? "" : found->second;
    }
    std::vector<std::string> check(const ImageSet& images, const std::vector<std::string>& extra,
                                   const std::string& jobCount) const
    {
        std::vector<std::string> arguments{disklens_, "--check"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The extra options go before the folder, which stays last.
        arguments.insert(arguments.end(), {"--jobs", jobCount, images.folder});
        return arguments;
    }
    // About four batches a processor: few starts, and no processor left idle at the end.
    std::vector<std::string> overXargs(const ImageSet& images, const std::vector<std::string>& command) const
    {
        // Rounded up so that no file is left for a further batch: with 8 processors there are 32
        // batches, and 5,000 files give (5,000 + 31) / 32 = 157 files each. With fewer files than
        // batches each gets one.
        const std::size_t batches = std::size_t{4} * processors_;
        const std::size_t batch = std::max<std::size_t>(1, (images.files + batches - 1) / batches);
        std::vector<std::string> arguments{"xargs", "-0", "-a", images.list, "-P", jobs_, "-n", std::to_string(batch)};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }
    // Times the group and prints its medians.
    void time(std::vector<Command>& commands, const std::string& what) const
    {
        // timeRounds has already named the command that failed; the exception adds the group and
        // carries the failure to main.
        if (!timeRounds(commands, rounds_))
            throw std::runtime_error("a run of " + what + " failed");
        std::printf("%s; %d rounds after a warm-up, medians:\n", what.c_str(), rounds_);
        for (const Command& command : commands) {
            // The CPU share is CPU time over wall time, so it passes 100% when several processors
            // work: 4 s of CPU time in 0.5 s is 800%.
            const double seconds = median(command.seconds);
            std::printf("  %-40s %9.1f ms %6.0f%% CPU %9.0f context switches %7.1f MiB peak\n", command.name.c_str(),
                        seconds * 1e3, 100 * median(command.cpuSeconds) / seconds, median(command.contextSwitches),
                        mebibytes(command.peakResidentKiB));
        }
    }
    // Checks keep at most 16 MiB a job and the 4 MiB image buffer it keeps.
    void boundByJobs(const std::string& what, const Command& command, unsigned jobCount)
    {
        // With 8 jobs the bound is 8 x 20 = 160 MiB. jobCount must be the number given to the
        // command's --jobs, or the bound does not fit the run.
        const double bound = jobCount * (16.0 + 4);
        memory_.push_back({what + ", " + command.name, command.peakResidentKiB, bound,
                           std::to_string(jobCount) + " x (16 + 4) MiB = " + formatted("%.0f MiB", bound)});
    }
    static std::string describe(const ImageSet& images)
    {
        // Divides by the number of files, which imageSet has made sure is not zero.
        const double each = static_cast<double>(images.bytes) / (1 << 20) / static_cast<double>(images.files);
        return count(images.files) + " images (" + formatted("%.1f MiB", each) + " each)";
    }

    std::map<std::string, std::string> options_;
    std::string disklens_;
    std::string readers_;
    // At least 1, so that each command has a sample once the warm-up's are dropped.
    int rounds_;
    unsigned processors_;
    std::string jobs_;
    std::string xargsName_;
    // Filled by the measuring methods and read by print(), in the order of the calls.
    std::vector<Row> rows_;
    std::vector<MemoryBound> memory_;
};

void SpeedTable::collectionCheck(const ImageSet& collection)
{
    // The checks accept any exit status, but the reading threads and cksum must succeed or the
    // table ends. The ratios below pick the runs by position.
    std::vector<Command> runs = {
        {"--check --jobs " + jobs_, check(collection, {}, jobs_), true},
        {"reading threads", {readers_, jobs_, collection.folder}},
        {"cksum over " + xargsName_, overXargs(collection, {"cksum"})},
    };
    const std::string images = describe(collection);
    time(runs, images + " in " + collection.folder);
    rows_.push_back(ratioRow(images + ", `--check` on " + jobs_ + " jobs, against the reading threads",
                             medianRatio(runs[0], runs[1]), 1.5, 1.15));
    // Built by hand because this goal is strict: exactly 1.0 misses it, whereas ratioRow accepts a
    // ratio equal to its goal.
    const double againstCksum = medianRatio(runs[0], runs[2]);
    rows_.push_back({"the same, against `cksum` over `" + xargsName_ + "`", formatted("%.2fx", againstCksum),
                     "below 1.0x (faster)", "", verdict(againstCksum < 1)});
    boundByJobs(images, runs[0], processors_);
}

void SpeedTable::smallImages(const ImageSet& copies)
{
    // The run with one job is there to show what the further jobs gain; only the first is held to
    // a goal against the reading threads.
    std::vector<Command> runs = {
        {"--check --jobs " + jobs_, check(copies, {}, jobs_), true},
        {"--check --jobs 1", check(copies, {}, "1"), true},
        {"reading threads", {readers_, jobs_, copies.folder}},
    };
    const std::string images = count(copies.files) + " copies of a 1.2 KB image";
    time(runs, images + " in " + copies.folder);
    // Microseconds for one image: a median of 0.1 s over 5,000 copies is 20 us.
    const auto perImage = [&](const Command& command) {
        return median(command.seconds) * 1e6 / static_cast<double>(copies.files);
    };
    std::printf("  an image: %.1f us with %s jobs, %.1f us with 1, %.1f us for the reading threads\n",
                perImage(runs[0]), jobs_.c_str(), perImage(runs[1]), perImage(runs[2]));
    rows_.push_back(ratioRow(images + ", `--check` on " + jobs_ + " jobs, against the reading threads",
                             medianRatio(runs[0], runs[2]), 2.0, 1.3));
    rows_.push_back(infoRow("the same, 1 job against " + jobs_, medianRatio(runs[1], runs[0])));
    // Each run is bounded by its own number of jobs, so the one with a single job has to stay
    // within 20 MiB.
    boundByJobs(images, runs[0], processors_);
    boundByJobs(images, runs[1], 1);
}

void SpeedTable::largeImage()
{
    // The moonshot of 1.0 asks the check to take no longer than cat does for the same file.
    const std::string large = option("large");
    std::vector<Command> runs = {
        {"--check", {disklens_, "--check", large}, true},
        {"cat (to /dev/null)", {"cat", large}},
    };
    time(runs, large + ", " + fileSize(large));
    rows_.push_back(ratioRow("one " + fileSize(large) + " image, `--check`, against `cat` (to /dev/null)",
                             medianRatio(runs[0], runs[1]), 2.0, 1.0));
    // Added directly, since a single image has a bound of its own and not the one boundByJobs
    // works out from a number of jobs.
    memory_.push_back({"one " + fileSize(large) + " image, --check", runs[0].peakResidentKiB, 16 + 8,
                       "16 MiB + 8 MiB of read stripes = 24 MiB"});
}

// The work of a check, counted by callgrind: exact where times swing.
void SpeedTable::instructions()
{
    const std::string counted = option("counted");
    const std::string baseline = option("baseline");
    const std::string baselineName = option("baseline-name").empty() ? baseline : option("baseline-name");
    const std::string work = "user instructions of `--check` of a " + fileSize(counted) +
                             " image (callgrind), against " + baselineName + "'s";
    if (baseline.empty()) {
        rows_.push_back(
            unmeasured("user instructions of `--check` (callgrind), against an earlier build's", "no BASELINE"));
        return;
    }
    const auto countOf = [&](const std::string& build, const std::string& outFile) -> std::optional<double> {
        Command run{"callgrind",
                    {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + outFile, build, "--check", counted},
                    true};
        std::remove(outFile.c_str());
        if (!runOnce(run))
            return std::nullopt;
        std::ifstream counts(outFile);
        for (std::string line; std::getline(counts, line);)
            if (line.starts_with("summary: ") || line.starts_with("totals: "))
                return std::strtod(line.c_str() + line.find(' ') + 1, nullptr);
        return std::nullopt;
    };
    const std::optional<double> now = countOf(disklens_, option("lists") + "/callgrind.this.out");
    const std::optional<double> before = countOf(baseline, option("lists") + "/callgrind.baseline.out");
    if (!now || !before) {
        rows_.push_back(unmeasured(work, "callgrind did not run"));
        return;
    }
    std::printf("user instructions of --check of %s (callgrind): %.0f, and %.0f with %s\n", counted.c_str(), *now,
                *before, baselineName.c_str());
    // Valgrind's processor folds the CRC-32 on 128-bit registers in the SSE
    // encoding, as most processors without the wide multiply do: 0.61 of the
    // earlier build's instructions on the 16 MiB image.
    Row row = ratioRow(work, *now / *before, 0.65, 0.4, "");
    row.measured = formatted("%.3f", *now / *before);
    rows_.push_back(row);
}

void SpeedTable::collectionDigests(const ImageSet& collection)
{
    // Three runs give two rows: the goal is set against openssl, and the plain check shows how
    // much of the time the digests add.
    std::vector<Command> runs = {
        {"--check --digest --jobs " + jobs_, check(collection, {"--digest"}, jobs_), true},
        {"--check --jobs " + jobs_, check(collection, {}, jobs_), true},
        {"openssl dgst -sha256 over " + xargsName_, overXargs(collection, {"openssl", "dgst", "-sha256"})},
    };
    const std::string images = describe(collection);
    time(runs, images + " in " + collection.folder);
    rows_.push_back(
        ratioRow("`--check --digest` of the " + images + ", against `openssl dgst -sha256` over `" + xargsName_ + "`",
                 medianRatio(runs[0], runs[2]), 2.0, 1.2));
    rows_.push_back(infoRow("the same, against the check without `--digest`", medianRatio(runs[0], runs[1])));
    boundByJobs(images, runs[0], processors_);
}

void SpeedTable::smallDigests(const ImageSet& copies)
{
    // The same three runs as for the collection, but here the goal is against the check without
    // digests and the comparison with openssl is for information.
    std::vector<Command> runs = {
        {"--check --digest --jobs " + jobs_, check(copies, {"--digest"}, jobs_), true},
        {"--check --jobs " + jobs_, check(copies, {}, jobs_), true},
        {"openssl dgst -sha256 over " + xargsName_, overXargs(copies, {"openssl", "dgst", "-sha256"})},
    };
    const std::string images = count(copies.files) + " copies of a 1.2 KB image";
    time(runs, images + " in " + copies.folder);
    rows_.push_back(ratioRow("`--check --digest` of " + images + ", against the check without `--digest`",
                             medianRatio(runs[0], runs[1]), 1.5, std::nullopt));
    rows_.push_back(infoRow("the same, against openssl over `" + xargsName_ + "`", medianRatio(runs[0], runs[2])));
    boundByJobs(images, runs[0], processors_);
}

// Two images of one content under two descriptions, and the map of one.
void SpeedTable::imagePair()
{
    const std::string image = option("image");
    const std::string restamped = option("restamped");
    std::vector<Command> runs = {
        {"--diff of the two", {disklens_, "--diff", image, restamped}, true},
        {"--check of one", {disklens_, "--check", image}, true},
        {"--map of it", {disklens_, "--map", option("map"), image}},
    };
    time(runs, image + " and " + restamped + ", " + fileSize(image) + " each");
    rows_.push_back(ratioRow("`--diff` of two " + fileSize(image) +
                                 " images that differ only in metadata, against one `--check` of one",
                             medianRatio(runs[0], runs[1]), 1.5, 1.1));
    rows_.push_back(
        ratioRow("`--map` against `--check` of the same image", medianRatio(runs[2], runs[1]), 1.05, std::nullopt));
}

// The map of a whole disk that the pictures show every track of, where the
// writer weighs most beside the decoding.
void SpeedTable::diskMap()
{
    const std::string disk = option("disk");
    std::vector<Command> runs = {
        {"--check of it", {disklens_, "--check", disk}, true},
        {"--map of it", {disklens_, "--map", option("map"), disk}},
    };
    time(runs, disk + ", " + fileSize(disk));
    rows_.push_back(ratioRow("`--map` against `--check` of an 84-cylinder two-sided disk",
                             medianRatio(runs[1], runs[0]), 1.05, std::nullopt));
}

// The rates come from the command line and are only judged here; with none given, a single row
// records that.
void SpeedTable::fuzzTargets(const std::vector<std::pair<std::string, double>>& rates)
{
    if (rates.empty())
        rows_.push_back(unmeasured("fuzz targets, executions a second a worker", "no fuzz run"));
    for (const auto& [target, rate] : rates)
        rows_.push_back({"`" + target + "`, executions a second a worker (ASan+UBSan, inputs up to 64 KiB)",
                         formatted("%.0f", rate), "at least 1,000", "", verdict(rate >= 1000)});
}

// A Markdown table, its columns aligned; then the memory.
void SpeedTable::print() const
{
    std::printf("\nthe speed table (%u processors; each ratio the median of its rounds' ratios):\n", processors_);
    // Works on a copy, because the heading goes in as the first row and its cells count towards
    // the widths like the others.
    std::vector<Row> rows = rows_;
    rows.insert(rows.begin(), {"Work", "Measured", "Goal", "Moonshot", "Verdict"});
    const auto cellsOf = [](const Row& row) {
        // Pointers into the row, so no text is copied; the row must outlive them. Their order has
        // to match the heading's.
        return std::vector<const std::string*>{&row.work, &row.measured, &row.goal, &row.moonshot, &row.verdict};
    };
    // Five widths for the five cells of cellsOf; a new column has to be added in both places.
    // Widths count bytes, so the columns line up for ASCII text.
    std::vector<std::size_t> widths(5, 0);
    for (const Row& row : rows) {
        const auto cells = cellsOf(row);
        for (std::size_t cell = 0; cell < cells.size(); ++cell)
            widths[cell] = std::max(widths[cell], cells[cell]->size());
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto cells = cellsOf(rows[index]);
        std::string line = "|";
        for (std::size_t cell = 0; cell < cells.size(); ++cell)
            line += " " + *cells[cell] + std::string(widths[cell] - cells[cell]->size(), ' ') + " |";
        std::printf("%s\n", line.c_str());
        // Markdown wants a rule under the heading. Two more dashes than the width cover the blanks
        // on either side of a cell.
        if (index == 0) {
            std::string rule = "|";
            for (const std::size_t width : widths)
                rule += std::string(width + 2, '-') + "|";
            std::printf("%s\n", rule.c_str());
        }
    }

    std::printf("\npeak resident memory beside its bound (16 MiB a job plus the image buffer it keeps, at most "
                "4 MiB; one image: 8 MiB of read stripes in all), each at least the %.1f MiB that the program starting "
                "it holds:\n",
                mebibytes(residentKiB()));
    // The longest description sets the column, so all of them are seen before the first line is
    // printed.
    std::size_t width = 0;
    for (const MemoryBound& bound : memory_)
        width = std::max(width, bound.what.size());
    for (const MemoryBound& bound : memory_)
        std::printf("  %-*s %7.1f MiB  (%s the bound of %s)\n", static_cast<int>(width), bound.what.c_str(),
                    mebibytes(bound.peakKiB), verdict(mebibytes(bound.peakKiB) <= bound.boundMiB), bound.bound.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    std::vector<std::pair<std::string, double>> fuzzRates;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const std::size_t equals = argument.find('=');
        const std::size_t colon = argument.rfind(':');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "disklens_speed_table: %s is not KEY=VALUE\n", argument.c_str());
            return 1;
        }
        if (argument.starts_with("fuzz=") && colon != std::string::npos)
            fuzzRates.emplace_back(argument.substr(5, colon - 5), std::strtod(argument.c_str() + colon + 1, nullptr));
        else
            options[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    for (const char* required : {"disklens", "collection", "copies", "many-copies", "large", "counted", "image",
                                 "restamped", "disk", "map", "lists"})
        if (options[required].empty()) {
            std::fprintf(stderr, "disklens_speed_table: %s=... is missing\n", required);
            return 1;
        }
    try {
        SpeedTable table(options, argv[0]);
        const ImageSet collection = table.imageSet("collection", "collection.files");
        const ImageSet copies = table.imageSet("copies", "copies.files");
        const ImageSet manyCopies = table.imageSet("many-copies", "many-copies.files");
        // The walks' memory handed back, so that it counts into no peak.
        malloc_trim(0);
        // In the table's order.
        table.collectionCheck(collection);
        table.smallImages(copies);
        table.largeImage();
        table.instructions();
        table.collectionDigests(collection);
        table.smallDigests(manyCopies);
        table.imagePair();
        table.diskMap();
        table.fuzzTargets(fuzzRates);
        table.print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "disklens_speed_table: %s\n", error.what());
        return 1;
    }
    return 0;
}
