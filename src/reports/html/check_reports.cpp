/*
 * Reads a saved check report, one JSON object to a line, into a CheckCollection. readCheckReport
 * has readLines cut the file into lines, ReportLines numbers them, and takeCheckLine sends each to
 * takeVerdict or takeSummary by its type. A verdict becomes a ReportImage and a summary a
 * ReportPart; each is built aside and added only when whole, so a refused line adds nothing, while
 * what earlier lines added stays. Errors travel as strings, and an empty string means success.
 */
#include "reports/html/check_reports.h"

#include "common/verdict_words.h"
#include "listeners/model/disk_model.h"
#include "reports/check/check.h"
#include "reports/html/json_reader.h"

#include <algorithm>

namespace disklens {
namespace {

// A verdict object with everything it holds is far smaller: 4096 tracks for
// each finding, and a hundred problems.
constexpr std::size_t longestLine = std::size_t{16} << 20;

// A missing member and one of the wrong kind both give nothing. Callers that must tell them apart
// also ask for the member itself, as takeDetails does for the digests.
std::optional<std::uint64_t> unsignedMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->unsignedInteger() : std::nullopt;
}

std::optional<std::string_view> stringMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->string() : std::nullopt;
}

// Compares with the names jsonNameOf gives, so there is no second list of names here to keep in
// step.
std::optional<Verdict> verdictNamed(std::string_view name)
{
    for (const Verdict verdict : {Verdict::ok, Verdict::notes, Verdict::damaged, Verdict::unreadable})
        if (name == jsonNameOf(verdict))
            return verdict;
    return std::nullopt;
}

// The tracks of a finding as runs of neighbours in cylinder and head order:
// "00.1-03.1, 10.0". Tracks that are not {"cyl":N,"head":N} are refused.
std::optional<std::string> trackRuns(const JsonValue& tracks, std::uint64_t heads)
{
    std::vector<TrackId> ids;
    for (const JsonValue& track : tracks.elements()) {
        const std::optional<std::uint64_t> cylinder = unsignedMember(track, "cyl");
        const std::optional<std::uint64_t> head = unsignedMember(track, "head");
        // The range is tested before the casts, which would otherwise cut a large number to a
        // wrong track. One bad track refuses the whole list.
        if (!cylinder || !head || *cylinder > UINT32_MAX || *head > UINT32_MAX)
            return std::nullopt;
        ids.push_back({static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head)});
    }
    // Tells whether `next` comes straight after `last` on a disk of `heads` heads. With 2 heads,
    // 00.0 is followed by 00.1, and 00.1 by 01.0.
    const auto follows = [&](const TrackId& last, const TrackId& next) {
        // Without a usable head count nothing is a neighbour, and each track is listed alone.
        if (heads == 0 || last.head >= heads || next.head >= heads)
            return false;
        // The sum is made in 64 bits, so that the highest 32-bit cylinder does not wrap round and
        // count cylinder 0 as its neighbour.
        return last.head + 1 < heads ? next.cylinder == last.cylinder && next.head == last.head + 1
                                     : next.cylinder == last.cylinder + std::uint64_t{1} && next.head == 0;
    };
    std::string runs;
    // `last` runs on while neighbours follow, then the next run starts behind it. With 2 heads,
    // 00.1, 01.0, 01.1 and 10.0 give "00.1-01.1, 10.0". An empty list gives an empty text, which
    // is a valid result and not a refusal.
    for (std::size_t first = 0; first < ids.size();) {
        std::size_t last = first;
        while (last + 1 < ids.size() && follows(ids[last], ids[last + 1]))
            ++last;
        runs += (first == 0 ? "" : ", ") + trackName(ids[first]);
        if (last != first)
            runs += "-" + trackName(ids[last]);
        first = last + 1;
    }
    return runs;
}

// Reads the "damage" or the "notes" array, whose findings carry their name under `field`. Each
// goes to the image in full, and its message to the words the detail text is written from.
std::string findings(const JsonValue& verdict, std::string_view member, std::string_view field, bool damage,
                     ReportImage& image, VerdictDetail& words)
{
    const std::optional<JsonValue> list = verdict.member(member);
    if (!list || !list->isArray())
        return "a verdict without its " + std::string(member) + " array";
    for (const JsonValue& finding : list->elements()) {
        const std::optional<std::string_view> name = stringMember(finding, field);
        const std::optional<std::string_view> message = stringMember(finding, "message");
        const std::optional<std::uint64_t> count = unsignedMember(finding, "count");
        const std::optional<JsonValue> tracks = finding.member("tracks");
        // Needs image.heads, so takeGeometry has to run before this.
        std::optional<std::string> runs = tracks && tracks->isArray() ? trackRuns(*tracks, image.heads) : std::nullopt;
        if (!name || !message || !count || !runs)
            return "a finding of " + std::string(member) + " without its " + std::string(field) +
                   ", message, count and tracks";
        image.findings.push_back({std::string(*name), damage, std::string(*message), *count, std::move(*runs)});
        (damage ? words.damage : words.notes).emplace_back(*message);
    }
    return {};
}

std::string takeProblems(const JsonValue& verdict, ReportImage& image, VerdictDetail& words)
{
    const std::optional<JsonValue> list = verdict.member("problems");
    if (!list || !list->isArray())
        return "a verdict without its problems array";
    for (const JsonValue& problem : list->elements()) {
        const std::optional<std::string_view> name = stringMember(problem, "problem");
        const std::optional<std::string_view> message = stringMember(problem, "message");
        const std::optional<std::uint64_t> position = unsignedMember(problem, "position");
        if (!name || !message || !position)
            return "a problem without its name, message and position";
        const std::optional<std::uint64_t> cylinder = unsignedMember(problem, "cyl");
        const std::optional<std::uint64_t> head = unsignedMember(problem, "head");
        // The track is optional: the name stays empty unless both numbers are there and fit 32
        // bits, and the problem is taken all the same.
        std::string track;
        if (cylinder && head && *cylinder <= UINT32_MAX && *head <= UINT32_MAX)
            track = trackName({static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head)});
        // Tested before the problem is added, so it holds for the first of the list only.
        if (image.problems.empty()) {
            words.firstProblemAt = *position;
            words.firstProblem = *message;
        }
        image.problems.push_back({std::string(*name), *position, std::string(*message), std::move(track)});
    }
    return {};
}

std::optional<ReportTrackGrid> gridOf(const JsonValue& states)
{
    const std::optional<std::uint64_t> cylinder = unsignedMember(states, "cylinder");
    const std::optional<std::uint64_t> head = unsignedMember(states, "head");
    const std::optional<std::uint64_t> cylinders = unsignedMember(states, "cylinders");
    const std::optional<std::uint64_t> heads = unsignedMember(states, "heads");
    const std::optional<std::string_view> symbols = stringMember(states, "states");
    // The two limits are tested before the product is taken, so only bounded numbers are
    // multiplied. The text must hold exactly one symbol for each track place: 3 cylinders and 2
    // heads need 6, with a blank counted as a symbol.
    if (!cylinder || !head || !cylinders || !heads || !symbols || *cylinder > UINT32_MAX || *head > UINT32_MAX ||
        *cylinders > maxDrawnCylinders || *heads > maxDrawnHeads || symbols->size() != *cylinders * *heads ||
        symbols->find_first_not_of("#FP~-X. ") != std::string_view::npos)
        return std::nullopt;
    return ReportTrackGrid{static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head),
                           static_cast<std::uint32_t>(*cylinders), static_cast<std::uint32_t>(*heads),
                           std::string(*symbols)};
}

// Lower-case digits only; a digest in capitals is refused.
bool isHexDigest(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The path, exactly where it is not UTF-8, and the verdict.
std::string takePath(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    const std::optional<std::string_view> path = stringMember(object, "path");
    const std::optional<JsonValue> utf8 = object.member("path_utf8");
    const std::optional<std::string_view> verdictName = stringMember(object, "verdict");
    const std::optional<Verdict> named = verdictName ? verdictNamed(*verdictName) : std::nullopt;
    // `!utf8->boolean()` asks whether the member is a boolean at all, not whether it is false. Its
    // value is read further down.
    if (!path || !utf8 || !utf8->boolean() || !named)
        return "a verdict without its path, path_utf8 and verdict";
    image.path = *path;
    image.verdict = words.verdict = *named;
    if (!*utf8->boolean()) {
        const std::optional<std::string_view> hex = stringMember(object, "path_hex");
        // Two digits make a byte, so an odd length is refused. The digits are kept as text and not
        // turned back into bytes.
        if (!hex || hex->size() % 2 != 0 || hex->find_first_not_of("0123456789abcdef") != std::string_view::npos)
            return "a path that is not UTF-8 without its path_hex";
        image.pathHex = *hex;
    }
    return {};
}

// The size, the geometry and the counts.
std::string takeGeometry(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    // A missing size and a null one are both accepted and leave image.size untouched; any other
    // value has to be a whole number.
    if (const std::optional<JsonValue> size = object.member("size"); size && size->kind() != JsonKind::null) {
        image.size = size->unsignedInteger();
        if (!image.size)
            return "a size that is neither a count of bytes nor null";
    }
    const std::optional<JsonValue> geometry = object.member("geometry");
    const std::optional<JsonValue> counts = object.member("counts");
    if (!geometry || !counts)
        return "a verdict without its geometry and counts";
    const std::optional<std::uint64_t> cylinders = unsignedMember(*geometry, "cylinders");
    const std::optional<std::uint64_t> heads = unsignedMember(*geometry, "heads");
    const std::optional<std::uint64_t> tracks = unsignedMember(*geometry, "tracks");
    const std::optional<std::uint64_t> blocks = unsignedMember(*geometry, "blocks");
    const std::optional<std::uint64_t> problems = unsignedMember(*counts, "problems");
    if (!cylinders || !heads || !tracks || !blocks || !problems)
        return "a verdict's geometry or counts without its numbers";
    image.cylinders = words.geometry.cylinders = *cylinders;
    // trackRuns later uses this count to decide which tracks are neighbours.
    image.heads = words.geometry.heads = *heads;
    words.geometry.tracks = *tracks;
    words.geometry.blocks = *blocks;
    // The count the report states, kept apart from the problems it lists; takeVerdict compares the
    // two only for a damaged image.
    image.problemCount = words.problemCount = *problems;
    return {};
}

// The reason of an unreadable image, the track states and the digests.
std::string takeDetails(const JsonValue& object, ReportImage& image, VerdictDetail& words)
{
    // Relies on the verdict takePath has set. A reason in any other verdict is ignored.
    if (image.verdict == Verdict::unreadable) {
        const std::optional<std::string_view> reason = stringMember(object, "reason");
        if (!reason)
            return "an unreadable verdict without its reason";
        words.reason = *reason;
    }
    // The grid may be missing, but one that is there and malformed refuses the whole verdict.
    if (const std::optional<JsonValue> states = object.member("track_states")) {
        image.trackGrid = gridOf(*states);
        if (!image.trackGrid)
            return "track_states that are not a grid of the --tracks key";
    }
    const std::optional<std::string_view> content = stringMember(object, "content_digest");
    const std::optional<std::string_view> file = stringMember(object, "sha256");
    // The has_value comparisons differ only when the member is there but is no string. A missing
    // digest passes and becomes an empty text.
    if (content.has_value() != object.member("content_digest").has_value() ||
        file.has_value() != object.member("sha256").has_value() || (content && !isHexDigest(*content)) ||
        (file && !isHexDigest(*file)))
        return "a digest that is not 64 hex digits";
    image.contentDigest = content.value_or("");
    image.fileDigest = file.value_or("");
    return {};
}

std::string takeVerdict(const JsonValue& object, CheckCollection& collection)
{
    ReportImage image;
    VerdictDetail words;
    // The calls in a braced list run from left to right, and the later ones read what the earlier
    // ones stored, so the order matters: the verdict, then the head count, then the findings. All
    // six run before the first error is looked at, so each must cope with an image an earlier one
    // left half filled.
    for (std::string error :
         {takePath(object, image, words), takeGeometry(object, image, words), takeDetails(object, image, words),
          findings(object, "damage", "rule", true, image, words),
          findings(object, "notes", "note", false, image, words), takeProblems(object, image, words)})
        if (!error.empty())
            return error;
    // The first problem's words come only from the list, so without it the detail would be written
    // with none to give.
    if (image.verdict == Verdict::damaged && words.problemCount != 0 && image.problems.empty())
        return "a damaged verdict that counts problems and lists none";
    Output detail = memoryOutput(image.detail, 4096);
    writeVerdictDetail(detail, words);
    // The text must have reached image.detail before the image is moved away on the next line.
    flushOutput(detail);
    collection.images.push_back(std::move(image));
    return {};
}

std::string takeSummary(const JsonValue& object, std::string_view source, CheckCollection& collection)
{
    ReportPart part;
    part.source = source;
    std::uint64_t images = 0;
    // The place of a name here is its index in part.verdicts, so the order must not change alone.
    constexpr std::array<const char*, 4> names = {"ok", "notes", "damaged", "unreadable"};
    for (std::size_t verdict = 0; verdict < names.size(); ++verdict) {
        const std::optional<std::uint64_t> count = unsignedMember(object, names[verdict]);
        // Tested before the addition, so that large counts cannot wrap round to a sum that seems
        // to match.
        if (!count || *count > UINT64_MAX - images)
            return "a summary without its counts";
        part.verdicts[verdict] = *count;
        images += *count;
    }
    const std::optional<JsonValue> strict = object.member("strict");
    const std::optional<JsonValue> status = object.member("status");
    // A missing status, or one that is no integer, becomes -1 and fails the range test below.
    const std::int64_t statusValue = status ? status->integer().value_or(-1) : -1;
    // The stated number of images must be the sum of the four counts: 3, 1, 2 and 0 need "images"
    // to be 6.
    if (unsignedMember(object, "images") != images || !strict || !strict->boolean() || statusValue < 0 ||
        statusValue > 255)
        return "a summary whose images, strict and status are not those of a check";
    part.strict = *strict->boolean();
    part.status = static_cast<int>(statusValue);
    if (const std::optional<JsonValue> interrupted = object.member("interrupted")) {
        const std::optional<std::uint64_t> total = unsignedMember(object, "images_total");
        // Where the member is present it must be true; false and other kinds are refused. An
        // unfinished check must also say how many images it had to do.
        if (interrupted->boolean() != true || !total)
            return "an interrupted summary without its images_total";
        part.interrupted = true;
        part.imagesTotal = *total;
    }
    // A report of an older version has none of these.
    part.version = stringMember(object, "version").value_or("");
    part.started = stringMember(object, "started").value_or("");
    part.milliseconds = unsignedMember(object, "duration_ms");
    if (const std::optional<JsonValue> options = object.member("options"); options && options->isObject()) {
        const std::vector<JsonValue> members = options->elements();
        // Turns the saved options back into the words of a command line: a member "some_key" gives
        // "--some-key" when true and "--some-key 4" when 4. False, 0 and values of other kinds add
        // nothing.
        for (std::size_t index = 0; index + 1 < members.size(); index += 2) {
            std::string option = "--" + std::string(members[index].string().value_or(""));
            std::replace(option.begin(), option.end(), '_', '-');
            if (members[index + 1].boolean() == true)
                part.options.push_back(option);
            else if (const std::optional<std::uint64_t> number = members[index + 1].unsignedInteger();
                     number && *number != 0)
                part.options.push_back(option + " " + std::to_string(*number));
        }
    }
    // Strictness has its own member in the summary, so it is added here, after the options.
    if (part.strict)
        part.options.push_back("--strict");
    collection.parts.push_back(std::move(part));
    return {};
}

}  // namespace

std::string takeCheckLine(std::string_view line, std::string_view source, CheckCollection& collection)
{
    const JsonDocument document(line, {.depth = 8, .bytes = longestLine});
    if (!document.ok())
        return "not JSON: " + document.error();
    const JsonValue object = document.root();
    const std::optional<std::string_view> type = stringMember(object, "type");
    // A missing type equals neither name and ends at the last error.
    if (type == "verdict")
        return takeVerdict(object, collection);
    if (type == "check_summary")
        return takeSummary(object, source, collection);
    return "not an object of a check report (a verdict or a check_summary)";
}

namespace {

// The lines of one saved report, taken into the collection one by one.
class ReportLines {
public:
    // Starts from the sizes the collection has now, so images and parts of reports read into it
    // earlier are not taken for this one's.
    ReportLines(std::string_view source, CheckCollection& collection)
        : source_(source), collection_(collection), imagesBefore_(collection.images.size()),
          partsBefore_(collection.parts.size())
    {}

    // Empty, or why the line is not one of a check report.
    std::string take(std::string_view line)
    {
        // Counted before blank lines are skipped, so that the number in an error is the line's
        // real place in the file, from 1 on.
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);  // written on Windows
        if (line.empty())
            return {};
        std::string error = takeCheckLine(line, source_, collection_);
        if (!error.empty())
            return "line " + std::to_string(lineNumber_) + ": " + error;
        ++objects_;
        // A new part means this line was a summary, which closes the verdicts before it: the marks
        // move up to the present sizes. One file may hold several checks, each closed by its own
        // summary.
        if (collection_.parts.size() != partsBefore_) {
            partsBefore_ = collection_.parts.size();
            imagesBefore_ = collection_.images.size();
        }
        return {};
    }

    std::uint64_t lineNumber() const { return lineNumber_; }
    // Blank lines are not counted, so 0 means the file held nothing of use.
    std::size_t objects() const { return objects_; }
    // Verdicts after the last summary: a check that was killed.
    bool unclosed() const { return collection_.images.size() != imagesBefore_; }

private:
    std::string_view source_;
    // Held by reference, so the collection must outlive this object.
    CheckCollection& collection_;
    std::uint64_t lineNumber_ = 0;
    std::size_t objects_ = 0;
    std::size_t imagesBefore_;
    std::size_t partsBefore_;
};

// Reads `file` in large pieces and hands `lines` each line whole: the first
// error a line gives, or one of a line longer than any object.
std::string readLines(std::FILE* file, ReportLines& lines)
{
    std::string pending;
    std::vector<char> piece(std::size_t{1} << 20);
    // fread gives less than asked only at the end or on an error, so a short piece is the last
    // one. `got` starts full to let the first read happen, and a file of exactly one piece takes a
    // second, empty read.
    for (std::size_t got = piece.size(); got == piece.size();) {
        got = std::fread(piece.data(), 1, piece.size(), file);
        std::string_view read(piece.data(), got);
        for (std::size_t end = read.find('\n'); end != std::string_view::npos; end = read.find('\n')) {
            // `pending` holds the start of a line that earlier pieces left open. Pieces "ab",
            // newline, "cd" and then "e", newline, "f" give the lines "ab", "cde" and, after the
            // loop, "f".
            pending.append(read.substr(0, end));
            std::string error = lines.take(pending);
            pending.clear();
            if (!error.empty())
                return error;
            read.remove_prefix(end + 1);
        }
        // Tested before the rest is added, so a file without line ends cannot fill the memory. The
        // open line has not been taken yet, hence the + 1.
        if (pending.size() + read.size() > longestLine)
            return "line " + std::to_string(lines.lineNumber() + 1) + ": longer than any object of a check report";
        pending.append(read);
    }
    // A last line without a newline is still taken. After a read error it may be cut short, so it
    // is dropped and the caller reports the error.
    return std::ferror(file) != 0 || pending.empty() ? std::string() : lines.take(pending);
}

}  // namespace

ReportReading readCheckReport(std::FILE* file, std::string_view source, CheckCollection& collection)
{
    ReportLines lines(source, collection);
    std::string error = readLines(file, lines);
    // A failed read comes before any fault of a line, since the text may have been cut by it.
    if (std::ferror(file) != 0)
        return {"", true};
    if (!error.empty())
        return {error};
    if (lines.objects() == 0)
        return {"it holds no verdict and no summary"};
    // A report whose last verdicts have no summary is still read with success; its source is noted
    // as unclosed, and its images stay in the collection.
    if (lines.unclosed())
        collection.unclosed.emplace_back(source);
    return {};
}

}  // namespace disklens
