#include "common/block_budget.h"
#include "common/format.h"
#include "common/hashing_thread.h"
#include "common/printable.h"
#include "content/canonical_form.h"
#include "driver/collection.h"
#include "driver/content_reading.h"
#include "driver/driver.h"
#include "driver/earlier_report.h"
#include "driver/image_files.h"
#include "driver/modes.h"
#include "driver/ordered_runner.h"
#include "driver/output_file.h"
#include "driver/path_list.h"
#include "driver/profile_file.h"
#include "driver/progress_line.h"
#include "model/disk_model.h"
#include "model/profile_judgement.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/raw_io.h"
#include "platform/signals.h"
#include "readers/check_reports.h"
#include "writers/check/check.h"
#include "writers/html/report_page.h"
#include "writers/pictures/track_grid.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace disklens {
namespace {

// What the jobs keep from image to image, about one a job: the windows they
// read in and the models they judge by. Not thread_local: MinGW's threads free
// their thread-local storage before they run its destructors.
template <typename Kept>
class KeptPool {
public:
    Kept take()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (kept_.empty())
            return {};
        Kept taken = std::move(kept_.back());
        kept_.pop_back();
        return taken;
    }
    void put(Kept kept)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        kept_.push_back(std::move(kept));
    }

private:
    std::mutex lock_;
    std::vector<Kept> kept_;
};

using WindowPool = KeptPool<KeptWindow>;
using ModelPool = KeptPool<std::unique_ptr<DiskModel>>;

// What every job of a check shares: how it hashes, the budget of the data
// blocks it holds, the windows it reads in and the models it judges by.
struct JobSetting {
    bool digest;
    bool alone;  // the check's only image
    HashOn hashing;
    BlockBudget& budget;
    WindowPool& windows;
    ModelPool& models;
    const Profile* profile = nullptr;  // --profile
    bool profileFacts = false;         // --profile with --json or --html: the facts it read, for --report
};

// Closes an opened image however its reading ends.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(const OpenedImage& image) : image_(image) {}
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
    ~ClosedAtEnd() { closeImage(image_); }

private:
    const OpenedImage& image_;
};

ImageVerdict unreadableBy(int error)
{
    return unreadableVerdict({UnreadableKind::systemError, std::error_code(error, std::generic_category())});
}

// Reads the image whole into the disk model, whose verdict it is, with its
// digests when asked for; `cancel` stops the reading. The jobs keep their
// windows and models from image to image; an image checked alone may be read ahead on
// threads of its own.
ImageVerdict judge(const CollectionEntry& entry, const JobSetting& setting, const std::atomic<bool>& cancel)
{
    if (entry.error)
        return unreadableVerdict(*entry.error);
    const OpenedImage image = openImageFile(entry.path.c_str(), entry.regular ? Opening::noWait : Opening::mayWait);
    if (image.descriptor < 0)
        return unreadableBy(errno);
    // Made before the input, so that the threads reading ahead stop before the image is closed.
    const ClosedAtEnd closed{image};
    if (entry.regular && !image.regular)  // no longer what the walk found
        return unreadableVerdict({UnreadableKind::notRegularFile});
    KeptWindow kept = setting.windows.take();
    std::unique_ptr<DiskModel> model = setting.models.take();
    if (model)
        model->restart(&cancel);
    else
        model = std::make_unique<DiskModel>(&cancel);
    ImageInput input = descriptorInput(image.descriptor, image.size, kept);
    input.budget = &setting.budget;
    std::optional<ImageDigests> digests;
    if (setting.alone && !setting.digest)
        readInStripes(input);
    if (setting.digest)
        digests = readWithDigests(input, entry.path, *model, setting.hashing);
    else
        runListing(input, entry.path, *model);
    giveBack(input, kept);
    setting.windows.put(std::move(kept));
    std::optional<TrackGrid> grid = trackGridOf(model->disk());
    std::optional<ProfileFacts> facts;
    if (setting.profile != nullptr)
        facts = profileFactsOf(model->disk());
    ImageVerdict verdict = model->takeVerdict();
    setting.models.put(std::move(model));
    verdict.digests = digests;
    verdict.trackGrid = std::move(grid);
    if (facts) {
        verdict.profile = judgeByProfile(*setting.profile, *facts);
        if (setting.profileFacts)
            verdict.profileFacts = std::move(facts);
    }
    return verdict;
}

std::string verdictJson(const CollectionEntry& entry, const ImageVerdict& verdict)
{
    return writtenText([&](Output& out) { writeVerdictJson(out, entry.path, verdict); });
}

// The HTML report is made from the JSON object of each image, as --report
// makes it from a saved report: the same page either way.
std::unique_ptr<ReportImage> pageImageOf(std::string_view object)
{
    std::optional<ReportImage> image = imageOfLine(object);
    if (!image)
        return nullptr;  // never: the tool reads what it writes
    return std::make_unique<ReportImage>(std::move(*image));
}

// --against: what a job hands the comparison with the earlier check, which
// is made as the images are reported, in their order.
struct ToCompare {
    std::optional<ImageDigests> digests;
    std::size_t changeAt = 0;  // where the image's change goes in its report
};

// What became of an image since the earlier check, and where it goes in the image's report.
struct PlacedChange {
    ImageChange change;
    std::size_t at = 0;
};

// --profile: how an image fared, for the tally.
ProfileOutcome outcomeOf(const std::optional<ProfileResult>& result)
{
    if (!result)
        return ProfileOutcome::none;
    return result->passed() ? ProfileOutcome::passed
           : result->judged ? ProfileOutcome::broken
                            : ProfileOutcome::notJudged;
}

JobResult check(const CollectionEntry& entry, const Command& command, const JobSetting& setting,
                const std::atomic<bool>& cancel, std::unique_ptr<ReportImage>* pageImage,
                std::unique_ptr<ToCompare>* compared)
{
    ImageVerdict verdict = judge(entry, setting, cancel);
    if (setting.profile != nullptr && !verdict.profile)
        verdict.profile = ProfileResult{.profile = setting.profile};  // a file that could not be read: not judged
    std::string report;
    Output out = memoryOutput(report, 1024);
    if (command.json)
        writeVerdictJsonStart(out, entry.path, verdict);
    else
        writeVerdictLineStart(out, entry.path, verdict);
    if (compared != nullptr) {
        flushOutput(out);
        *compared = std::make_unique<ToCompare>(ToCompare{verdict.digests, report.size()});
    }
    if (command.json)
        writeVerdictJsonEnd(out, verdict);
    else
        writeVerdictLineEnd(out, verdict);
    flushOutput(out);
    if (pageImage != nullptr)
        *pageImage = pageImageOf(command.json ? report : verdictJson(entry, verdict));
    std::string manifestLine;
    if (command.manifestPath != nullptr && verdict.digests) {
        Output line = memoryOutput(manifestLine, 256);
        writeManifestLine(line, entry.path, verdict.digests->file);
        flushOutput(line);
    }
    return {std::move(report), static_cast<std::size_t>(verdict.verdict), std::move(manifestLine),
            static_cast<std::size_t>(outcomeOf(verdict.profile))};
}

unsigned jobsAskedFor(const Command& command)
{
    return command.jobs != 0 ? command.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// "the list 'LIST'", or "the list on standard input".
std::string listName(const char* filesFrom)
{
    if (std::string_view(filesFrom) == "-")
        return "the list on standard input";
    return "the list '" + printablePath(filesFrom) + "'";
}

// A list that ended before its end: a status, and what is said of it.
int listFault(const Command& command, const ListReading& reading, Output& diagnostics)
{
    const std::string list = listName(command.filesFrom);
    switch (reading.end) {
    case ListEnd::read:
        break;
    case ListEnd::readError: {
        const std::string reason = std::generic_category().message(reading.error);
        if (std::string_view(command.filesFrom) == "-")
            print<"Could not read the list of files from standard input: %s\n">(diagnostics, std::string_view(reason));
        else
            print<"Could not read the list of files '%s': %s\n">(
                diagnostics, std::string_view(printablePath(command.filesFrom)), std::string_view(reason));
        break;
    }
    case ListEnd::nulInLine:
        printUsage(diagnostics,
                   "line " + std::to_string(reading.line) + " of " + list +
                       " holds a NUL byte: add --null to read names that end in NUL bytes, as find -print0 writes them",
                   Mode::check);
        return statusUsageError;
    case ListEnd::lineTooLong:
        print<"Line %u of %s is longer than the longest path (%u bytes)\n">(diagnostics, reading.line,
                                                                            std::string_view(list), longestListedPath);
        break;
    case ListEnd::emptyLines:
        print<"Lines %u to %u of %s are empty: it is not a list of paths\n">(
            diagnostics, reading.line, reading.line + mostEmptyLines - 1, std::string_view(list));
        break;
    }
    return statusFileError;
}

// The paths named, then those of the list: each path is held once, in its
// entry. A status when the check cannot begin.
std::optional<int> gatherEntries(const Command& command, std::vector<CollectionEntry>& entries, WalkEvidence& evidence,
                                 RunFiles& files, Output& diagnostics)
{
    // Past an interruption nothing more is walked: the check will not begin.
    for (const char* path : command.paths)
        if (interruptionSoFar() == 0)
            collectImages(path, entries, evidence);
    if (command.filesFrom == nullptr)
        return std::nullopt;
    const bool standardInput = std::string_view(command.filesFrom) == "-";
    // Read as bytes on every system: readPathList knows both line ends, and Windows' text mode would end at a Ctrl-Z.
    std::FILE* list = standardInput ? binaryStandardInput() : openFile(command.filesFrom, "rb");
    if (list == nullptr)
        return interruptionSoFar() != 0
                   ? std::nullopt
                   : std::optional(listFault(command, {ListEnd::readError, 0, errno}, diagnostics));
    if (standardInput)
        files.readsStandardInput(list, "it is the list of files");
    else
        files.reads(list, "it is the list of files");
    std::size_t listed = 0;
    const ListReading reading = readPathList(list, command.nullSeparated ? '\0' : '\n', [&](const std::string& path) {
        ++listed;
        if (interruptionSoFar() == 0)
            collectImages(path, entries, evidence);
    });
    if (!standardInput)
        std::fclose(list);
    if (interruptionSoFar() != 0)
        return std::nullopt;  // a read of a terminal or pipe ended by the interruption is no error of the list
    if (reading.end != ListEnd::read)
        return listFault(command, reading, diagnostics);
    // An empty list, as a search of a disk that is not mounted gives, checks nothing: that is no success.
    if (listed == 0)
        entries.push_back(CollectionEntry::unreadable(command.filesFrom, Unreadable{UnreadableKind::emptyList}));
    return std::nullopt;
}

// Which of `files`, regular files, are among the entries: one look at each
// regular entry, on the check's threads, and only when there is a file to
// guard. Nothing else is looked at: on Windows, a look at a named pipe
// would take its reader's place.
std::vector<bool> imagesAmong(const std::vector<CollectionEntry>& entries, std::span<const FileIdentity> files,
                              unsigned threads)
{
    std::vector<std::atomic<bool>> found(files.size());
    lookAtEach(entries.size(), threads, [&](std::size_t index) {
        const CollectionEntry& entry = entries[index];
        if (entry.error || !entry.regular)
            return false;
        const std::optional<FileIdentity> file = identityOf(entry.path.c_str());
        for (std::size_t which = 0; which < files.size(); ++which)
            if (file == files[which])
                found[which] = true;
        return std::all_of(found.begin(), found.end(), [](const std::atomic<bool>& one) { return one.load(); });
    });
    std::vector<bool> among(files.size());
    for (std::size_t which = 0; which < files.size(); ++which)
        among[which] = found[which].load();
    return among;
}

bool writePage(std::FILE* file, CheckCollection& collection, const CheckTally& tally, const CheckEnding& ending)
{
    std::string summary;
    Output text = memoryOutput(summary, 1024);
    writeCheckSummaryJson(text, tally, ending);
    flushOutput(text);
    summary.pop_back();  // its line end
    takeCheckLine(summary, "", collection);
    Output page = fileOutput(file);
    writeReportPage(page, collection);
    return flushOutput(page) && std::fflush(file) == 0;
}

int statusOf(const CheckTally& tally, bool strict, const std::optional<ChangeTally>& changes,
             const std::optional<ProfileCounts>& profile)
{
    if (tally.of(Verdict::unreadable) > 0)
        return statusUnreadable;
    if (tally.of(Verdict::damaged) > 0 || (strict && tally.of(Verdict::notes) > 0))
        return statusDamaged;
    if (changes && changes->bytesLost())
        return statusChangedSince;
    if (profile && profile->tally.broken > 0)
        return statusProfileBroken;
    return statusAllSound;
}

bool shownWhenQuiet(Verdict verdict, bool strict, ChangeKind change, ProfileOutcome profile)
{
    return verdict == Verdict::damaged || verdict == Verdict::unreadable || (strict && verdict == Verdict::notes) ||
           change == ChangeKind::contentChanged || change == ChangeKind::containerChanged ||
           profile == ProfileOutcome::broken;
}

// A report's lines are short: a buffer this large writes seldom, and costs a
// check of one image few pages of memory to set up.
constexpr std::size_t reportBufferSize = std::size_t{1} << 16;

// One check of a collection: its entries, what it writes (the report, the
// manifest, the HTML page, the progress line) and what it counts.
class CollectionCheck {
public:
    CollectionCheck(const Command& command, const StandardStreams& streams)
        : command_(command), streams_(streams), report_(fileOutput(streams.output, reportBufferSize))
    {}

    int run();

private:
    int runAlone();
    std::optional<int> prepare();
    int endBeforeBeginning(int interruption);
    std::optional<int> readEarlier();
    bool openOutputs();
    FileHandle openOutput(const char* path, std::string_view reason, OnTerminal terminal);
    JobResult checkOne(std::size_t index, const std::atomic<bool>& stop);
    bool reportOne(std::size_t index, JobResult& checked);
    std::optional<PlacedChange> changeOf(std::size_t index, Verdict verdict);
    void writeReport(const std::string& report, const std::optional<PlacedChange>& placed);
    bool interrupted(int interruption) const { return interruption != 0 && tally_.images() != entries_.size(); }
    void reportGone();
    void reportUnseen(bool interrupted);
    void reportEarlierImages(bool interrupted);
    CheckEnding endingOf(int interruption) const;
    int finish(const RunEnd& end, int interruption);

    const Command& command_;
    const StandardStreams& streams_;
    const std::chrono::system_clock::time_point startedAt_ = std::chrono::system_clock::now();
    const std::chrono::steady_clock::time_point startedClock_ = std::chrono::steady_clock::now();
    std::vector<CollectionEntry> entries_;
    WalkEvidence evidence_;
    RunFiles files_;
    Output report_;
    bool reportOnTerminal_ = false;
    FileHandle manifestFile_;
    std::optional<Output> manifest_;
    std::uint64_t leftOutOfManifest_ = 0;
    FileHandle page_;
    // Each image's part of the page, from its job until it is reported.
    std::vector<std::unique_ptr<ReportImage>> pageImages_;
    CheckCollection collection_;
    std::optional<ProgressLine> progress_;
    BlockBudget budget_{checkBlockBudget()};
    WindowPool windows_;
    ModelPool models_;
    JobSetting setting_{command_.digest, false, HashOn::ownThread, budget_, windows_, models_};
    CheckTally tally_;
    // --against: the earlier check, and what each image's job hands its comparison until it is reported.
    std::unique_ptr<EarlierCheck> earlier_;
    std::vector<std::unique_ptr<ToCompare>> toCompare_;
    std::optional<ChangeTally> changes_;
    // --profile: the profile every job judges by, and what became of the images.
    std::optional<Profile> profile_;
    std::optional<ProfileCounts> profileCounts_;
};

// The entries gathered and every output guarded and opened; a status when the check cannot begin.
std::optional<int> CollectionCheck::prepare()
{
    if (const std::optional<int> status = gatherEntries(command_, entries_, evidence_, files_, streams_.diagnostics))
        return status;
    if (interruptionSoFar() == 0) {
        // A read that the interruption ended is no error of the report: the check ends as interrupted.
        if (const std::optional<int> status = readEarlier(); status && interruptionSoFar() == 0)
            return status;
    }
    if (command_.profilePath != nullptr) {
        files_.reads(command_.profilePath, "it is the profile");
        std::variant<Profile, int> read = readProfileFile(command_.profilePath, Mode::check, streams_.diagnostics);
        if (std::holds_alternative<int>(read))
            return std::get<int>(read);
        profile_ = std::move(std::get<Profile>(read));
        setting_.profile = &*profile_;
        setting_.profileFacts = command_.json || command_.reportPath != nullptr;
        profileCounts_ = ProfileCounts{&*profile_};
    }
    files_.readsImages(
        [this](std::span<const FileIdentity> files) { return imagesAmong(entries_, files, jobsAskedFor(command_)); },
        "it is one of the images");
    if (!standardStreamsWritable(files_, StandardOutputUse::written, streams_.output, streams_.error,
                                 streams_.diagnostics))
        return statusReportNotWritten;
    if (const int interruption = takeInterruption(); interruption != 0)
        return endBeforeBeginning(interruption);
    if (!openOutputs())
        return statusReportNotWritten;
    reportOnTerminal_ = isTerminal(streams_.output);
    if (!command_.quiet && isTerminal(streams_.error)) {
        findSizes(entries_, jobsAskedFor(command_));
        std::uint64_t bytes = 0;
        for (const CollectionEntry& entry : entries_)
            bytes += entry.size.value_or(0);
        progress_.emplace(streams_.error, entries_.size(), bytes);
    }
    return std::nullopt;
}

// The earlier check read whole, the paths of this one marked in it, and
// those the walk shows are not there; a status when it cannot be compared with.
std::optional<int> CollectionCheck::readEarlier()
{
    if (command_.againstPaths.empty())
        return std::nullopt;
    earlier_ = std::make_unique<EarlierCheck>();
    for (const char* earlier : command_.againstPaths)
        files_.reads(earlier, "it is the earlier check's report");
    if (const int status = readEarlierReports(command_.againstPaths, Mode::check, streams_.diagnostics, *earlier_);
        status != statusSuccess)
        return status;
    for (const CollectionEntry& entry : entries_)
        earlier_->markPresent(entry.path);
    earlier_->markAbsent([&](std::string_view path) { return evidence_.showsAbsent(path); });
    // For the page, which says since which check.
    collection_.earlierParts = earlier_->parts();
    collection_.earlierFolder = earlier_->folder();
    toCompare_.resize(entries_.size());
    changes_.emplace();
    changes_->earlierImages = earlier_->size();
    return std::nullopt;
}

// Interrupted while the paths, the list or the earlier report were read: no
// image was checked, and no other output is opened.
int CollectionCheck::endBeforeBeginning(int interruption)
{
    CheckEnding ending = endingOf(interruption);
    ending.began = false;
    ending.interrupted = true;
    ending.status = interruption;
    ending.changes.reset();
    ending.profile.reset();
    if (command_.json)
        writeCheckSummaryJson(report_, tally_, ending);
    else
        writeClosingLine(report_, tally_, ending);
    if (!flushOutput(report_))
        print<"Could not write to standard output\n">(streams_.diagnostics);
    return interruption;
}

FileHandle CollectionCheck::openOutput(const char* path, std::string_view reason, OnTerminal terminal)
{
    return openOutputFile(path, files_, reason, streams_.diagnostics, OutputKind::bytes, terminal);
}

// Every output judged before any is emptied: one refused leaves the others as they were.
bool CollectionCheck::openOutputs()
{
    if (command_.reportPath != nullptr) {
        page_ = openOutput(command_.reportPath, "it is also the HTML report", OnTerminal::allowed);
        if (!page_)
            return false;
        pageImages_.resize(entries_.size());
    }
    if (command_.manifestPath != nullptr) {
        // Never a terminal, which the paths' bytes as they are must not reach.
        manifestFile_ = openOutput(command_.manifestPath, "it is also the manifest", OnTerminal::refused);
        if (!manifestFile_)
            return false;
        manifest_ = fileOutput(manifestFile_.get());
    }
    return (!page_ || startWriting(page_.get(), command_.reportPath, streams_.diagnostics)) &&
           (!manifestFile_ || startWriting(manifestFile_.get(), command_.manifestPath, streams_.diagnostics));
}

JobResult CollectionCheck::checkOne(std::size_t index, const std::atomic<bool>& stop)
{
    if (progress_)
        progress_->started(index, entries_[index].path);
    JobResult result = check(entries_[index], command_, setting_, stop, page_ ? &pageImages_[index] : nullptr,
                             earlier_ ? &toCompare_[index] : nullptr);
    if (progress_)
        progress_->finished(index);
    return result;
}

// --against: what became of the image since the earlier check, counted; a
// folder that could not be read is no image, and is compared with none.
std::optional<PlacedChange> CollectionCheck::changeOf(std::size_t index, Verdict verdict)
{
    if (!earlier_)
        return std::nullopt;
    const std::unique_ptr<ToCompare> compared = std::move(toCompare_[index]);
    const CollectionEntry& entry = entries_[index];
    if (entry.error && entry.error->folder)
        return std::nullopt;
    ImageChange change = earlier_->compare(
        {entry.path, verdict, compared->digests ? &*compared->digests : nullptr, contentDigestVersion});
    ++changes_->of(change.kind);
    return PlacedChange{std::move(change), compared->changeAt};
}

// The image's line or object, with its change where there is one.
void CollectionCheck::writeReport(const std::string& report, const std::optional<PlacedChange>& placed)
{
    if (!placed) {
        writeText(report_, report);
        return;
    }
    writeText(report_, std::string_view(report).substr(0, placed->at));
    if (command_.json)
        writeChangeJson(report_, placed->change);
    else
        writeChangeWords(report_, placed->change);
    writeText(report_, std::string_view(report).substr(placed->at));
}

// An image's line, in the order of the entries, and its part of the other outputs.
bool CollectionCheck::reportOne(std::size_t index, JobResult& checked)
{
    const auto verdict = static_cast<Verdict>(checked.verdict);
    ++tally_.of(verdict);
    const auto profiled = static_cast<ProfileOutcome>(checked.outcome);
    if (profileCounts_) {
        ProfileTally& counts = profileCounts_->tally;
        ++(profiled == ProfileOutcome::passed   ? counts.passed
           : profiled == ProfileOutcome::broken ? counts.broken
                                                : counts.notJudged);
    }
    const std::optional<PlacedChange> placed = changeOf(index, verdict);
    if (page_ && pageImages_[index]) {
        ReportImage& image = *pageImages_[index];
        if (placed) {
            image.change = placed->change.kind;
            image.movedFrom = placed->change.movedFrom;
            image.verdictBefore = placed->change.verdictBefore;
        }
        collection_.take(std::move(image));
    }
    if (page_)
        pageImages_[index].reset();
    const auto write = [&] {
        writeReport(checked.report, placed);
        if (reportOnTerminal_)
            flushOutput(report_);
    };
    if (!command_.quiet ||
        shownWhenQuiet(verdict, command_.strict, placed ? placed->change.kind : ChangeKind::unchanged, profiled)) {
        if (progress_ && reportOnTerminal_)
            progress_->whileCleared(write);
        else
            write();
    }
    if (manifest_ && checked.manifestLine.empty())
        ++leftOutOfManifest_;
    else if (manifest_)
        writeText(*manifest_, checked.manifestLine);
    if (progress_)
        progress_->reported(entries_[index].size.value_or(0), tally_);
    return !report_.failed;
}

// The earlier check's images found nowhere, before the closing line: none
// when the check was interrupted, as those not checked may have moved there.
void CollectionCheck::reportGone()
{
    const std::vector<const EarlierImage*> gone = earlier_->gone(false);
    changes_->gone = gone.size();
    for (const EarlierImage* image : gone) {
        if (command_.json)
            writeGoneJson(report_, image->path(), image->verdict);
        else
            writeGoneLine(report_, image->path());
        if (page_)
            collection_.gone.push_back(goneImage(image->path(), image->verdict));
    }
}

// The earlier check's images this check did not see, carried forward in the
// JSON with what the next check compares with; counted, with the oldest
// time one was last seen, so that none sits silent.
void CollectionCheck::reportUnseen(bool interrupted)
{
    earlier_->forEachUnseen(interrupted, [&](const EarlierImage& image) {
        ++changes_->unseen;
        const std::string_view lastSeen = earlier_->lastSeenOf(image);
        changes_->noteLastSeen(lastSeen);
        const UnseenImage unseen{image.path(), image.verdict, image.digestsIfAny(), image.digestVersion, lastSeen};
        if (command_.json)
            writeUnseenJson(report_, unseen);
        if (page_)
            collection_.take(unseenImage(unseen));
    });
}

void CollectionCheck::reportEarlierImages(bool interrupted)
{
    if (!interrupted)
        reportGone();
    reportUnseen(interrupted);
    changes_->bySha256Alone = earlier_->bySha256Alone();
    changes_->matched = earlier_->matched();
    // Of an interrupted check, few matched is what was to be expected.
    changes_->fewMatched =
        !interrupted && changes_->earlierImages != 0 && changes_->matched * 10 < changes_->earlierImages;
}

CheckEnding CollectionCheck::endingOf(int interruption) const
{
    const std::size_t total = entries_.size();
    CheckEnding ending{command_.strict, interrupted(interruption), total,
                       statusOf(tally_, command_.strict, changes_, profileCounts_)};
    if (ending.interrupted)
        ending.status = interruption;
    ending.started = startedAt_;
    ending.milliseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedClock_)
            .count());
    ending.options = {command_.digest, command_.quiet, command_.filesFrom != nullptr, jobsAskedFor(command_),
                      earlier_ != nullptr};
    if (manifest_)
        ending.leftOutOfManifest = leftOutOfManifest_;
    ending.changes = changes_;
    ending.profile = profileCounts_;
    return ending;
}

// The closing line and every output flushed: the status the check ends with.
int CollectionCheck::finish(const RunEnd& end, int interruption)
{
    if (end.reportBusy)
        std::_Exit(interruption != 0 ? interruption : statusReportNotWritten);  // blocked on the report
    if (progress_)
        progress_->end();
    if (earlier_)
        reportEarlierImages(interrupted(interruption));
    CheckEnding ending = endingOf(interruption);
    const bool manifestWritten = !manifest_ || flushOutput(*manifest_);
    if (command_.json)
        writeCheckSummaryJson(report_, tally_, ending);
    else
        writeClosingLine(report_, tally_, ending);
    const bool written = flushOutput(report_) && (ending.interrupted || tally_.images() == entries_.size());
    if (!written)
        print<"Could not write to standard output\n">(streams_.diagnostics);
    if (!manifestWritten)
        print<"Could not write the manifest '%s'\n">(streams_.diagnostics,
                                                     std::string_view(printablePath(command_.manifestPath)));
    if (!written || !manifestWritten)
        ending.status = statusReportNotWritten;
    if (page_ && !writePage(page_.get(), collection_, tally_, ending)) {
        print<"Could not write the report '%s'\n">(streams_.diagnostics,
                                                   std::string_view(printablePath(command_.reportPath)));
        ending.status = statusReportNotWritten;
    }
    if (!end.jobsEnded) {
        // A job blocked in a read still uses this frame: end here, with
        // everything written. This stays: a read of a hung mount waits in the
        // kernel, where no signal or flag reaches it and a thread cannot be
        // cancelled safely from C++, so joining it would wait for ever, and
        // returning would free what it still uses.
        flushOutput(streams_.diagnostics);
        std::_Exit(ending.status);
    }
    return ending.status;
}

int CollectionCheck::run()
{
    if (const std::optional<int> status = prepare())
        return *status;
    const unsigned jobs = std::min<std::size_t>(jobsAskedFor(command_), std::max<std::size_t>(entries_.size(), 1));
    // A job that is one of many hashes on its own thread: the others keep the processors busy.
    setting_.hashing = jobs > 1 ? HashOn::callersThread : HashOn::ownThread;
    setting_.alone = entries_.size() == 1;
    // One regular file, or nothing to open, is checked on this thread: a
    // regular file waits for no writer, so no job's thread is needed.
    if (entries_.size() == 1 && (entries_.front().error || entries_.front().regular))
        return runAlone();
    OrderedRunner runner;
    std::atomic<int> interruption{0};
    // Kept until the closing line is out, so that a late interruption cannot cut it.
    const InterruptWatch watch([&](int status) {
        interruption = status;
        runner.stop();
    });
    const RunEnd end = runner.run(
        entries_.size(), jobs, [&](std::size_t index, const std::atomic<bool>& stop) { return checkOne(index, stop); },
        [&](std::size_t index, JobResult& checked) { return reportOne(index, checked); });
    return finish(end, interruption.load());
}

// One image on this thread, with no job's thread to start. A read that
// hangs here (a hung mount) holds this thread in the kernel, where no
// signal's handler runs: the watch's own thread takes the interruption, and
// ends the check half a second later if this thread has not come back.
int CollectionCheck::runAlone()
{
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable back;
    bool imageDone = false;     // this thread came back from the image
    bool endedByWatch = false;  // the watch's thread writes the ending
    int interruption = 0;
    const InterruptWatch watch(
        [&](int status) {
            std::unique_lock<std::mutex> guard(lock);
            interruption = status;
            stop = true;
            if (back.wait_for(guard, std::chrono::milliseconds(500), [&] { return imageDone; }))
                return;
            endedByWatch = true;
            guard.unlock();
            finish({.jobsEnded = false, .reportBusy = false}, status);  // ends the process
        },
        WatchedWork::onThisThread);
    JobResult checked = checkOne(0, stop);
    int status = 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        // Too late: the watch's thread is ending the process.
        back.wait(guard, [&] { return !endedByWatch; });
        imageDone = true;
        status = interruption;
    }
    back.notify_all();
    if (status == 0)
        reportOne(0, checked);
    return finish({.jobsEnded = true, .reportBusy = false}, status);
}

}  // namespace

int checkCollection(const Command& command, const StandardStreams& streams)
{
    CollectionCheck check(command, streams);
    return check.run();
}

}  // namespace disklens
