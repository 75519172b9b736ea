/*
 * Runs disklens on images and texts held in memory and hands back what it writes or decides as
 * strings, words, counts and flags. For most entry points the bytes become an ImageInput,
 * runListing drives a listener over it, and that listener is either a listing that writes to an
 * Output or a DiskModel whose facts a later step judges, draws or compares. Output collects in a
 * small buffer, so a result is complete after flushOutput. The command line goes two ways: runTool
 * passes it whole to runCommand, while readCommand parses it and runs a few modes in memory.
 * Nothing is kept here between calls; models and inputs are built anew in each.
 */
#include "tool_runs.h"

#include "common/hashing_thread.h"
#include "common/verdict_words.h"
#include "content/content.h"
#include "driver/command_line.h"
#include "driver/content_reading.h"
#include "driver/driver.h"
#include "driver/option_table.h"
#include "listeners/content/content_listener.h"
#include "listeners/json/json.h"
#include "listeners/text/text.h"
#include "model/disk_model.h"
#include "model/profile_judgement.h"
#include "readers/check_reports.h"
#include "readers/earlier_check.h"
#include "readers/json_reader.h"
#include "readers/profile_reader.h"
#include "writers/check/profile_report.h"
#include "writers/comparison/comparison.h"
#include "writers/html/report_page.h"
#include "writers/pictures/pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <variant>

namespace fuzzing {
namespace {

// Small buffers, so that flushing in the middle of lines is exercised too.
constexpr std::size_t bufferSize = 1024;

void runOn(disklens::Listener& listener, std::string_view path, std::span<const std::uint8_t> image)
{
    disklens::ImageInput input = disklens::memoryInput(image);
    disklens::runListing(input, path, listener);
}

// A pipe that holds the whole image, so that it can be written before it is read.
std::FILE* pipeHolding(std::span<const std::uint8_t> image)
{
    // ends[0] is the read end and ends[1] the write end. Nobody reads until this function returns,
    // so the pipe must have room for the whole image, or write would block for good.
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    // 65536 bytes is the usual capacity of a Linux pipe, so larger images need it raised first.
    // The kernel may refuse the size, and then the run aborts rather than hang in the loop below.
    if (image.size() > 65536 && fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(image.size())) < 0)
        std::abort();
    // write may take fewer bytes than offered, so each round goes on from where the last one
    // stopped. An empty image skips the loop, and the reader meets the end of the file at once.
    for (std::size_t written = 0; written < image.size();) {
        const ssize_t count = write(ends[1], image.data() + written, image.size() - written);
        if (count <= 0)
            std::abort();
        written += static_cast<std::size_t>(count);
    }
    // While a write end is open, a reader that has emptied the pipe waits for more; closing it
    // turns that wait into end of file.
    close(ends[1]);
    // The stream takes over the read end, so the caller's fclose closes the descriptor as well.
    std::FILE* file = fdopen(ends[0], "rb");
    if (file == nullptr)
        std::abort();
    return file;
}

// The facts returned live inside `model`, so the caller owns the model and must keep it as long as
// it uses them.
const disklens::DiskFacts& modelOf(std::string_view path, std::span<const std::uint8_t> image,
                                   disklens::DiskModel& model)
{
    runOn(model, path, image);
    return model.disk();
}

// Compares what is written with a text, and keeps nothing.
class ComparingSink final : public disklens::OutputSink {
public:
    explicit ComparingSink(std::string_view expected) : expected_(expected) {}
    bool write(std::string_view text) override
    {
        // Once same_ is false, substr is no longer called, which matters because it throws when
        // written_ is past the end. With 10 characters expected and two writes of 8, the second
        // compares 8 characters with the 2 that are left and fails; a third write would start at
        // 16 and is skipped by the short circuit.
        same_ = same_ && expected_.substr(written_, text.size()) == text;
        written_ += text.size();
        // Success is reported even after a difference, so the listing runs to its end as it would
        // with any other sink.
        return true;
    }
    bool flush() override { return true; }
    // The length check catches output that stops early: a mere prefix of the expected text matches
    // at each write, but leaves written_ short.
    bool same() const { return same_ && written_ == expected_.size(); }

private:
    std::string_view expected_;
    std::size_t written_ = 0;
    bool same_ = true;
};

// An observer that sees the bytes and does nothing with them: in memory, the bytes are compared as they lie.
class Unobserved final : public disklens::InputObserver {
public:
    void passed(std::span<const std::uint8_t>) override {}
};

// What one pass over an image fills: the model with its facts, and the content listener with what
// compareImages sets against the other image. The side must belong to a FormComparison that
// outlives this.
struct ContentRead {
    explicit ContentRead(disklens::FormComparison::Side& side)
        : content(disklens::ContentListener::FuzzyBytes::notContent, side)
    {}
    disklens::DiskModel model;
    disklens::ContentListener content;
};

void readContentOf(std::span<const std::uint8_t> image, ContentRead& read)
{
    disklens::ImageInput input = disklens::memoryInput(image);
    Unobserved observer;
    disklens::readContent(input, "image.vqd", read.model, read.content, observer);
}

// What a mode that reads one image, or none, writes, with the image in
// memory under the command's first path.
void writeInMemory(const disklens::Command& command, std::span<const std::uint8_t> image, CommandRead& read)
{
    disklens::Output out = disklens::memoryOutput(read.output, bufferSize);
    disklens::Output alarms = disklens::memoryOutput(read.alarms, bufferSize);
    // A command may come without paths, as help and version can, so the first one is taken only
    // when it exists.
    const std::string_view path = command.paths.empty() ? std::string_view() : command.paths[0];
    disklens::DiskModel model;
    switch (command.mode) {
    case disklens::Mode::help:
        disklens::printHelp(out);
        break;
    case disklens::Mode::version:
        disklens::printVersion(out);
        break;
    case disklens::Mode::listing:
        // The JSON listing is given no second output, so the alarms stay empty in this branch; the
        // text listing writes to both.
        if (command.json) {
            disklens::JsonListing listing(out, command.options);
            runOn(listing, path, image);
        } else {
            disklens::TextListing listing(out, alarms, command.options);
            runOn(listing, path, image);
        }
        break;
    case disklens::Mode::tracks:
        disklens::writeTrackTable(out, modelOf(path, image, model));
        break;
    case disklens::Mode::map:
        disklens::writeSvgMap(out, modelOf(path, image, model));
        break;
    // Modes without a case here write nothing, so an accepted command of such a mode leaves both
    // strings as they were passed in.
    default:
        break;
    }
    disklens::flushOutput(out);
    disklens::flushOutput(alarms);
}

}  // namespace

// Lists the same image either straight from memory or through a stdio stream on a pipe, with the
// same options, path and buffer sizes. Any difference between the two results therefore comes from
// the way the input is read.
void listText(const vqdbuild::FuzzInput& input, Listed& listed, Source source)
{
    listed.text.clear();
    listed.diagnostics.clear();
    disklens::Output text = disklens::memoryOutput(listed.text, bufferSize);
    disklens::Output diagnostics = disklens::memoryOutput(listed.diagnostics, bufferSize);
    disklens::TextListing listing(text, diagnostics, input.options);
    if (source == Source::memory) {
        runOn(listing, input.path, input.image);
    } else {
        std::FILE* file = pipeHolding(input.image);
        disklens::ImageInput image = disklens::fileInput(file);
        disklens::runListing(image, input.path, listing);
        std::fclose(file);
    }
    disklens::flushOutput(text);
    disklens::flushOutput(diagnostics);
}

void listJson(const vqdbuild::FuzzInput& input, std::string& json)
{
    json.clear();
    disklens::Output out = disklens::memoryOutput(json, bufferSize);
    disklens::JsonListing listing(out, input.options);
    runOn(listing, input.path, input.image);
    disklens::flushOutput(out);
}

// Lists the image again and compares the output with `json` as it is written, which saves holding
// a second copy of the listing.
bool listsJsonAs(const vqdbuild::FuzzInput& input, std::string_view json)
{
    auto sink = std::make_unique<ComparingSink>(json);
    // Taken before the sink is moved away: the move hands over the pointer, not the object, so
    // this reference stays good while `out` holds the sink.
    const ComparingSink& comparison = *sink;
    disklens::Output out = disklens::sinkOutput(std::move(sink), bufferSize);
    disklens::JsonListing listing(out, input.options);
    runOn(listing, input.path, input.image);
    // The tail of the listing may still be in the buffer, and same() would take it for missing
    // text if asked before this flush.
    disklens::flushOutput(out);
    return comparison.same();
}

// Makes a text listing with both dumps on, but with descriptorsInPlace turned off, whatever the
// listing itself asks for. The remaining options are those from needs(), so the run still delivers
// what the listing relies on.
void listAsChecked(std::span<const std::uint8_t> image, Listed& listed)
{
    listed.text.clear();
    listed.diagnostics.clear();
    disklens::Output text = disklens::memoryOutput(listed.text, bufferSize);
    disklens::Output diagnostics = disklens::memoryOutput(listed.diagnostics, bufferSize);
    disklens::TextListing listing(text, diagnostics, {.dumpData = true, .dumpImages = true});
    disklens::RunOptions options = listing.needs();
    options.descriptorsInPlace = false;
    disklens::Run run{listing, options};
    disklens::ImageInput input = disklens::memoryInput(image);
    disklens::runListing(input, "image.vqd", run);
    disklens::flushOutput(text);
    disklens::flushOutput(diagnostics);
}

Judgement judgeImage(std::span<const std::uint8_t> image)
{
    disklens::DiskModel model;
    const disklens::DiskFacts& disk = modelOf("image.vqd", image, model);
    return {disklens::wordOf(disk.verdict.verdict), disk.damaged()};
}

// Reads the profile first, and returns with the refusal before touching the image when the text is
// no profile. Otherwise it judges the image's facts by the rules and writes the result both as
// words and as JSON.
ProfileRun judgeByProfileText(std::string_view profile, std::span<const std::uint8_t> image)
{
    ProfileRun run;
    std::variant<disklens::Profile, std::string> read = disklens::readProfile(profile);
    if (std::holds_alternative<std::string>(read)) {
        run.refusal = std::get<std::string>(read);
        return run;
    }
    run.accepted = true;
    const disklens::Profile& rules = std::get<disklens::Profile>(read);
    disklens::DiskModel model;
    const disklens::DiskFacts& disk = modelOf("image.vqd", image, model);
    const disklens::ProfileResult result = disklens::judgeByProfile(rules, disklens::profileFactsOf(disk));
    run.words = disklens::writtenText([&](disklens::Output& out) { writeProfileWords(out, rules, result); });
    run.json = disklens::writtenText([&](disklens::Output& out) { writeProfileJson(out, rules, result); });
    // The image is read once more into a fresh model after the judging, and its verdict must equal
    // the first one: a profile adds a result of its own and leaves the image's verdict alone.
    disklens::DiskModel again;
    run.verdictKept = modelOf("image.vqd", image, again).verdict.verdict == disk.verdict.verdict;
    return run;
}

void drawPictures(std::string_view path, std::span<const std::uint8_t> image, Pictures& pictures)
{
    disklens::DiskModel model;
    const disklens::DiskFacts& disk = modelOf(path, image, model);
    pictures.damaged = disk.damaged();
    pictures.listedTracks = 0;
    pictures.drawnTracks = 0;
    pictures.table.clear();
    pictures.svg.clear();
    std::uint64_t recordedInRange = 0;
    for (const disklens::TrackFacts& track : disk.tracks) {
        // Counted before the missing tracks are skipped, so a missing track inside the window
        // still counts as drawn.
        pictures.drawnTracks += disk.window.holds(track.id) ? 1 : 0;
        // A missing track is not counted as listed here; if the declared range holds it, the sum
        // after the loop brings it in.
        if (track.state == disklens::TrackState::missing)
            continue;
        ++pictures.listedTracks;
        recordedInRange += disk.declared && disk.declared->holds(track.id) ? 1 : 0;
    }
    if (disk.declared) {
        const disklens::DeclaredRange& range = *disk.declared;
        // Adds the declared tracks that were not recorded. With cylinders 0 to 1 and heads 0 to 1
        // declared, three tracks recorded inside and one outside, the loop counts 4 and this adds
        // 2 * 2 - 3 = 1, giving 5. Both bounds are inclusive, hence the ones; they are 64 bits
        // wide so that the largest difference of a narrower type does not wrap to 0. The
        // subtraction counts on a track appearing once in disk.tracks.
        pictures.listedTracks += TrackCount{range.maxCylinder - range.minCylinder + std::uint64_t{1}} *
                                     (range.maxHead - range.minHead + std::uint64_t{1}) -
                                 recordedInRange;
    }
    disklens::Output table = disklens::memoryOutput(pictures.table, bufferSize);
    disklens::Output svg = disklens::memoryOutput(pictures.svg, bufferSize);
    disklens::writeTrackTable(table, disk);
    disklens::writeSvgMap(svg, disk);
    disklens::flushOutput(table);
    disklens::flushOutput(svg);
}

Compared compareImages(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
{
    // Shared by both reads, one side each, and then handed to the comparison, so both images must
    // be read before compareImages runs. Declared first, it is destroyed after the two reads that
    // were given its sides.
    disklens::FormComparison forms(disklens::writeBlockForm, false, false);
    ContentRead a(forms.side(0));
    ContentRead b(forms.side(1));
    readContentOf(first, a);
    readContentOf(second, b);
    Compared compared{.word = "TROUBLE",
                      .firstVerdict = disklens::wordOf(a.model.disk().verdict.verdict),
                      .secondVerdict = disklens::wordOf(b.model.disk().verdict.verdict)};
    // Without two images there is nothing to compare: the word stays TROUBLE, and the two verdict
    // words already filled in tell which side was at fault.
    if (!a.model.disk().isImage() || !b.model.disk().isImage())
        return compared;
    // Given both ends of each span, std::equal returns false for different lengths instead of
    // reading past the shorter one.
    const bool identical = std::equal(first.begin(), first.end(), second.begin(), second.end());
    const disklens::Comparison comparison =
        disklens::compareImages({"first.vqd", a.model.disk(), a.content.content()},
                                {"second.vqd", b.model.disk(), b.content.content()}, identical, &forms);
    compared.word = disklens::wordOf(comparison.word);
    return compared;
}

// Hashes on a thread of its own or on the caller's, as asked, so that the two digests of one image
// can be held against each other. The result is empty when readWithDigests gives none.
std::string contentDigest(std::span<const std::uint8_t> image, Hashing hashing)
{
    disklens::DiskModel model;
    disklens::ImageInput input = disklens::memoryInput(image);
    const std::optional<disklens::ImageDigests> digests = disklens::readWithDigests(
        input, "image.vqd", model,
        hashing == Hashing::ownThread ? disklens::HashOn::ownThread : disklens::HashOn::callersThread);
    return digests ? disklens::sha256Hex(digests->content) : std::string();
}

std::string hexDumped(HexWriter writer, std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    std::string text;
    disklens::Output out = disklens::memoryOutput(text, bufferSize);
    disklens::hexDumpWith(writer == HexWriter::portable ? disklens::HexLineWriter::portable
                                                        : disklens::HexLineWriter::ssse3,
                          out, bytes, offset);
    disklens::flushOutput(out);
    return text;
}

// The pointers lead into the caller's strings, which must stay alive and unresized during the run.
// The vector holds one pointer for each argument, without the null that ends a C argv.
int runTool(std::vector<std::string>& arguments, std::FILE* standardOutput, std::FILE* standardError)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    return disklens::runCommand(argv, standardOutput, standardError);
}

void readCommand(std::vector<std::string>& arguments, std::span<const std::uint8_t> image, CommandRead& read)
{
    read.diagnostics.clear();
    read.output.clear();
    read.alarms.clear();
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    disklens::Output diagnostics = disklens::memoryOutput(read.diagnostics, bufferSize);
    // The parser may refuse a command before it has settled on a mode; the usage status is then
    // that of a listing.
    disklens::Mode chosen = disklens::Mode::listing;
    const std::optional<disklens::Command> command = disklens::parseCommand(argv, diagnostics, &chosen);
    disklens::flushOutput(diagnostics);
    read.taken = command.has_value();
    // Set for refused commands too, since it is the status that goes with a refusal in the chosen
    // mode.
    read.usageStatus = disklens::modeRowOf(chosen).usageStatus;
    if (command)
        writeInMemory(*command, image, read);
}

bool isListingStatus(int status)
{
    return status == disklens::statusSuccess || status == disklens::statusUsageError ||
           status == disklens::statusFileError;
}

bool isCheckStatus(int status)
{
    return status >= 0 && status <= 4;
}

bool isCheckAgainstStatus(int status)
{
    return isCheckStatus(status) || status == disklens::statusChangedSince;
}

// Takes the text line by line into one collection and writes the report page from it. The first
// refused line ends the work with no page, its reason in `refusal`, and `images` untouched.
// `refusal` is assigned only when a line is not empty, so it should come in empty.
std::optional<std::string> reportPage(std::string_view text, std::string& refusal, bool& accepted, std::size_t& images)
{
    // Asks whether the whole text is one JSON document, which is independent of the lines below:
    // two good lines are each a document, but not one together.
    accepted = disklens::JsonDocument(text).ok();
    disklens::CheckCollection collection;
    // start may equal the size, where substr still gives an empty line, and that is skipped. For
    // "a\n" the rounds start at 0 and 2; the second finds no line end, so end is 2, start becomes
    // 3 and the loop stops.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (!line.empty()) {
            refusal = disklens::takeCheckLine(line, "fuzz.jsonl", collection);
            if (!refusal.empty())
                return std::nullopt;
        }
        start = end + 1;
    }
    images = collection.images.size();
    std::string page;
    disklens::Output out = disklens::memoryOutput(page);
    disklens::writeReportPage(out, collection);
    disklens::flushOutput(out);
    return page;
}

// Plays a later check against the one in `text` and tests that the earlier images add up. No value
// means the text gave no complete report to work with, an empty string that all held, and any
// other string names the promise that broke.
std::optional<std::string> earlierAccounting(std::string_view text)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
        return std::nullopt;
    // Writing left the position at the end, and a stream needs repositioning between writing and
    // reading.
    std::rewind(file);
    disklens::EarlierCheck earlier;
    const disklens::ReportReading reading = disklens::readCheckReport(file, "fuzz.jsonl", earlier);
    std::fclose(file);
    if (!reading.error.empty() || reading.endsMidLine || earlier.unclosedReports() != 0 || !earlier.index().empty())
        return std::nullopt;
    // Copies of the earlier images, so that the steps below have their own list while marking and
    // comparing change what `earlier` holds.
    struct Known {
        std::string path;
        std::optional<disklens::ImageDigests> digests;
        disklens::Verdict verdict;
    };
    std::vector<Known> known;
    earlier.forEachUnseen(false, [&](const disklens::EarlierImage& image) {
        known.push_back(
            {std::string(image.path()), image.hasDigests ? std::optional(image.digests) : std::nullopt, image.verdict});
    });
    if (known.size() != earlier.size())
        return "before any comparison, not every earlier image is unseen";
    // Images at even indexes are shown present under their own paths. Of the rest, those whose
    // path has an even length are shown absent, which leaves the odd lengths neither present nor
    // absent.
    for (std::size_t index = 0; index < known.size(); index += 2)
        earlier.markPresent(known[index].path);
    earlier.markAbsent([](std::string_view path) { return path.size() % 2 == 0; });
    std::size_t moved = 0;
    for (std::size_t index = 0; index < known.size(); ++index) {
        const Known& image = known[index];
        // Odd indexes come back under a new path with their old verdict and digests, so they can
        // be recognised as moved or else count as added. The hex escape ends before the m, which
        // is no hex digit.
        const std::string path = index % 2 == 0 ? image.path : "\x01moved/" + std::to_string(index);
        const disklens::ImageChange change = earlier.compare(
            {path, image.verdict, image.digests ? &*image.digests : nullptr, disklens::contentDigestVersion});
        if (index % 2 == 0 &&
            (change.kind == disklens::ChangeKind::added || change.kind == disklens::ChangeKind::moved))
            return "an image under its earlier path neither unchanged nor changed";
        // Only paths of even length were shown absent, so an odd length here means a move was
        // claimed from a place where the file may still be.
        if (change.kind == disklens::ChangeKind::moved && (change.movedFrom.size() % 2 != 0))
            return "a move from a path not shown absent";
        moved += change.kind == disklens::ChangeKind::moved ? 1 : 0;
    }
    std::size_t unseen = 0;
    earlier.forEachUnseen(false, [&](const disklens::EarlierImage&) { ++unseen; });
    const std::size_t gone = earlier.gone(false).size();
    // Each even index matches its own path and each move matches one more. With 5 images, indexes
    // 0, 2 and 4 give (5 + 1) / 2 = 3; if one of the two others is found moved, 4 are matched, and
    // the last must be either gone or unseen to make 5.
    if (earlier.matched() != (known.size() + 1) / 2 + moved || earlier.matched() + gone + unseen != known.size())
        return "earlier images seen, gone and unseen do not add up to the earlier check";
    return std::string();
}

}  // namespace fuzzing
