// The rules the records must keep, and the verdict they and the listing's
// problem lines give.
#include "common/format.h"
#include "common/image_input.h"
#include "common/table_order.h"
#include "common/vocabulary.h"
#include "listeners/model/disk_model.h"
#include "listeners/text/listing_words.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace disklens {
namespace {

// In the order of FindingKind.
constexpr std::array<FindingKindRow, 23> findingKinds = {{
    {FindingKind::trailingBytes, "trailing_bytes", true},
    {FindingKind::noInfo, "no_info", true},
    {FindingKind::noDataBlock, "no_data_block", true},
    {FindingKind::orphanBlock, "orphan_block", true},
    {FindingKind::secondBlock, "second_block", true},
    {FindingKind::doubledTrack, "doubled_track", true},
    {FindingKind::missingTracks, "missing_tracks", true},
    {FindingKind::tooManyTracks, "too_many_tracks", true},
    {FindingKind::damagedFirstHeader, "damaged_first_header", true},
    {FindingKind::corruptUnknownRecord, "corrupt_unknown_record", true},
    {FindingKind::joinedImages, "joined_images", true},
    {FindingKind::unknownEncoder, "unknown_encoder", false},
    {FindingKind::fuzzyElements, "fuzzy_elements", false},
    {FindingKind::protection, "protection", false},
    {FindingKind::noiseTracks, "noise_tracks", false},
    {FindingKind::loopingGaps, "looping_gaps", false},
    {FindingKind::unknownDensityTypes, "unknown_density_types", false},
    {FindingKind::unknownRecordKinds, "unknown_record_kinds", false},
    {FindingKind::unknownElementTypes, "unknown_element_types", false},
    {FindingKind::zeroPadding, "zero_padding", false},
    {FindingKind::unreadEnd, "unread_end", false},
    {FindingKind::outsideRange, "outside_range", false},
    {FindingKind::noEndFound, "no_end_found", false},
}};

// findingKindOf indexes the table by the kind's value, so a row out of place would give one kind
// the name and the damage flag of another; here that stops the build.
static_assert(inEnumOrder(findingKinds, [](const FindingKindRow& row) { return row.kind; }),
              "one row per finding kind, in the order of FindingKind");

// Limits how many distinct unknown density types judge collects, so a file full of random values
// cannot add a note for each of them.
constexpr std::size_t unknownDensitiesNoted = 16;

// "1 track", "2 tracks"
std::string counted(std::uint64_t count, std::string_view one, std::string_view many)
{
    // Zero takes the plural form too, as in "0 tracks".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "12.1, 13.0 and 3 more": the first tracks by name, of `count` in all.
std::string namesOf(const std::vector<TrackId>& tracks, std::uint64_t count)
{
    std::string words;
    for (std::size_t index = 0; index < tracks.size() && index < tracksNamed; ++index)
        words += (index == 0 ? "" : ", ") + trackName(tracks[index]);
    // The remainder is taken from `count` and not from the list, so a caller may pass a shortened
    // list and still have the full number told. What is subtracted is the number of names written
    // above.
    if (count > std::min<std::uint64_t>(tracks.size(), tracksNamed))
        words += " and " + std::to_string(count - std::min<std::uint64_t>(tracks.size(), tracksNamed)) + " more";
    return words;
}

// " on track 01.0", " on tracks 00.0, 00.1 and 3 more"
std::string onTracks(const std::vector<TrackId>& tracks)
{
    // No tracks gives no words, which lets judge's `note` serve findings that belong to no track
    // as well.
    if (tracks.empty())
        return "";
    return (tracks.size() == 1 ? " on track " : " on tracks ") + namesOf(tracks, tracks.size());
}

// "no data block for track 12.1", "no data block for 2 tracks: 12.1, 13.0"
std::string forTracks(std::string_view words, const std::vector<TrackId>& tracks)
{
    // Expects at least one track: an empty list would read "for 0 tracks: " with nothing after it.
    // judge tests for that before each call.
    const std::string start = std::string(words) + " for ";
    if (tracks.size() == 1)
        return start + "track " + trackName(tracks.front());
    return start + counted(tracks.size(), "track", "tracks") + ": " + namesOf(tracks, tracks.size());
}

// In --check's words where it has them.
std::string whyStoppedEarly(const ImageEnd& end, const std::string& stoppingProblem)
{
    // The order decides which words win: those of endWords come first, then the problem that
    // stopped a damaged image, then the position of a read error. An empty result means there is
    // no early stop to tell of.
    if (std::string words = endWords(end); !words.empty())
        return words;
    if (end.reason == EndReason::damaged)
        return stoppingProblem;
    if (end.reason == EndReason::readError)
        return "a read error at " + std::to_string(end.position);
    return {};
}

// Why a file whose first record header is of no image is not an image.
std::string whyNotAnImage(const ImageEnd& end)
{
    // A broken header still has a name and a length to quote, so it is told apart before the
    // general wording. An empty file is known by reaching the end of the file at position 0.
    if (end.firstHeader.kind == FirstHeaderKind::broken)
        return "the first record header is damaged beyond repair: " + std::string(end.firstHeader.name.data()) +
               " with a length of " + std::to_string(end.firstHeader.length);
    if (end.reason == EndReason::endOfFile && end.position == 0)
        return "not a VQD image: it is empty";
    return "not a VQD image: it does not begin with a record header of a known kind";
}

// "the first record header is damaged: it reads zOLT, its checksum fits ZOLT"
std::string repairWords(const FirstHeader& first)
{
    const std::string start = "the first record header is damaged: it reads ";
    // A length that was repaired is reported alone; the names are quoted only when both lengths
    // agree.
    if (first.length != first.repairedLength)
        return start + "length " + std::to_string(first.length) + ", its checksum fits length " +
               std::to_string(first.repairedLength);
    return start + first.name.data() + ", its checksum fits " + first.repairedName.data();
}

// The recorded tracks that `keep` picks, in cylinder and head order.
template <typename Keep>
std::vector<TrackId> tracksWhere(const std::deque<TrackFacts>& tracks, Keep keep)
{
    std::vector<TrackId> found;
    // The deque also holds entries in the missing state. They are dropped before `keep` is asked,
    // so the predicates need not test for them. The result simply follows the deque, so its order
    // is the one the tracks already have.
    for (const TrackFacts& track : tracks)
        if (track.state != TrackState::missing && keep(track))
            found.push_back(track.id);
    return found;
}

// Tracks the declared range holds and no record gave: counted, never
// enumerated (a range may claim billions), named by their first runs.
void findMissingTracks(const DiskFacts& disk, std::vector<Finding>& damage)
{
    // Each track of the range has a place, counted cylinder by cylinder, and one pass over the
    // recorded tracks finds the gaps between places. This needs disk.declared to be set and
    // disk.tracks to be in cylinder and head order. With cylinders 0-1 and heads 0-1, and only
    // 00.0 and 01.1 recorded, places 0 and 3 are taken and the run 1 to 2 is left: "2 tracks
    // missing: 00.1-01.0".
    const DeclaredRange range = *disk.declared;
    // Widened to 64 bits before the 1 is added, since a full 32-bit span holds 2^32 heads, which
    // 32 bits cannot count.
    const std::uint64_t heads = std::uint64_t{range.maxHead} - range.minHead + 1;
    const std::uint64_t cylinders = std::uint64_t{range.maxCylinder} - range.minCylinder + 1;
    // The place of the last track in the range's order: at most 2^64 - 1.
    const std::uint64_t lastPlace = (cylinders - 1) * heads + (heads - 1);
    // Undoes the numbering: with two heads from 0 and cylinders from 0, place 25 is cylinder 12,
    // head 1.
    const auto trackAt = [&](std::uint64_t place) {
        return TrackId{static_cast<std::uint32_t>(range.minCylinder + place / heads),
                       static_cast<std::uint32_t>(range.minHead + place % heads)};
    };

    Finding finding{FindingKind::missingTracks, "", {}, 0};
    std::string runs;
    std::size_t runsNamed = 0;
    std::uint64_t runsLeft = 0;
    std::uint64_t recorded = 0;
    const auto missingRun = [&](std::uint64_t first, std::uint64_t last) {
        // The limit is on finding.tracks as a whole and not on this run, so all runs together list
        // at most tracksListed tracks, however wide the range is.
        for (std::uint64_t place = first; place <= last && finding.tracks.size() < tracksListed; ++place)
            finding.tracks.push_back(trackAt(place));
        // Runs past the first tracksNamed are only counted, for the "more runs" at the end of the
        // words.
        if (runsNamed == tracksNamed) {
            ++runsLeft;
            return;
        }
        runs += (runsNamed++ == 0 ? "" : ", ") + trackName(trackAt(first));
        if (last != first)
            runs += "-" + trackName(trackAt(last));
    };
    std::uint64_t next = 0;  // the first place not yet accounted for
    bool pastTheEnd = false;
    for (const TrackFacts& track : disk.tracks) {
        // A missing entry or a track outside the range takes no place. The holds test must also
        // come before the subtractions below, which would wrap for a track under the range's
        // minimum.
        if (track.state == TrackState::missing || !range.holds(track.id))
            continue;
        const std::uint64_t place =
            std::uint64_t{track.id.cylinder - range.minCylinder} * heads + (track.id.head - range.minHead);
        if (place > next)
            missingRun(next, place - 1);
        ++recorded;
        // `next` is left alone at the last place: with lastPlace at 2^64 - 1, adding 1 would wrap
        // to 0 and the whole range would be taken as a missing tail. The flag says instead that no
        // tail is left.
        if (place == lastPlace)
            pastTheEnd = true;
        else
            next = place + 1;
    }
    // What follows the last recorded track is the final run. With nothing recorded, `next` is
    // still 0 and the run is the whole range.
    if (!pastTheEnd && (recorded == 0 || next <= lastPlace))
        missingRun(next, lastPlace);
    if (runsNamed == 0)
        return;
    // lastPlace + 1 tracks in all, which only overflows when none was recorded in a range of 2^64.
    std::string total;
    // The number 2^64 does not fit the count, which stops at one less, while the words give it
    // exactly.
    if (recorded == 0 && lastPlace == UINT64_MAX) {
        finding.count = UINT64_MAX;
        total = "18446744073709551616 tracks";
    } else {
        // The subtraction comes first so that the sum cannot overflow: if lastPlace is 2^64 - 1,
        // at least one track was recorded here. In a range of four tracks with two recorded, 3 - 2
        // + 1 gives 2.
        finding.count = lastPlace - recorded + 1;
        total = counted(finding.count, "track", "tracks");
    }
    finding.words = total + " missing: " + runs;
    if (runsLeft != 0)
        finding.words += " and " + counted(runsLeft, "more run", "more runs");
    damage.push_back(std::move(finding));
}

void addNamedTracks(std::vector<Finding>& findings, FindingKind kind, const std::string& words,
                    std::vector<TrackId> tracks)
{
    // The count is taken before the list is cut to tracksListed, so the finding still tells how
    // many tracks it concerns when it names only the first of them.
    const std::uint64_t count = tracks.size();
    if (tracks.size() > tracksListed)
        tracks.resize(tracksListed);
    findings.push_back({kind, words, std::move(tracks), count});
}

// Turns indexes into `recorded` into track ids, sorted and without repeats. The indexes must have
// been noted against the deque in its present order and lie within it. The sort has to come before
// std::unique, which only drops equal neighbours; a track noted twice is then named once.
std::vector<TrackId> tracksAt(const std::deque<TrackFacts>& recorded, const std::vector<std::size_t>& places)
{
    std::vector<TrackId> tracks;
    tracks.reserve(places.size());
    for (const std::size_t place : places)
        tracks.push_back(recorded[place].id);
    std::sort(tracks.begin(), tracks.end(), [](const TrackId& a, const TrackId& b) { return a.key() < b.key(); });
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    return tracks;
}

}  // namespace

const char* wordOf(Verdict verdict)
{
    // Indexed by the verdict's value, so the words must stand in the order of Verdict; a new
    // verdict needs its word here and its name in jsonNameOf below.
    constexpr std::array<const char*, 4> words = {"OK", "NOTES", "DAMAGED", "UNREADABLE"};
    return words[static_cast<std::size_t>(verdict)];
}

const char* jsonNameOf(Verdict verdict)
{
    constexpr std::array<const char*, 4> names = {"ok", "notes", "damaged", "unreadable"};
    return names[static_cast<std::size_t>(verdict)];
}

const FindingKindRow& findingKindOf(FindingKind kind)
{
    return findingKinds[static_cast<std::size_t>(kind)];
}

std::string trackName(const TrackId& track)
{
    std::string name;
    // The text passes through an Output over `name`, which is flushed before the string is
    // returned. Only the cylinder is padded: cylinder 1, head 0 gives "01.0" and cylinder 112,
    // head 1 gives "112.1".
    Output out = memoryOutput(name, 64);
    print<"%02u.%u">(out, track.cylinder, track.head);
    flushOutput(out);
    return name;
}

ImageVerdict unreadableVerdict(std::string reason)
{
    // Only the grade and the reason are set; the findings, the problems and the geometry stay as a
    // new ImageVerdict has them.
    ImageVerdict verdict;
    verdict.verdict = Verdict::unreadable;
    verdict.reason = std::move(reason);
    return verdict;
}

// Turns the facts gathered during the reading into the verdict, once the end is known. The steps
// depend on their order: saved places become ids, the tracks are put in order, an unreadable file
// leaves early, then the damage is collected, then the notes, and the grade is drawn from both.
// Findings are kept in the order in which they are added here.
void DiskModel::judge(const ImageEnd& end)
{
    disk_.stoppedEarly = whyStoppedEarly(end, stoppingProblem_);
    if (!end.firstHeader.ofAnImage())
        disk_.unreadable = whyNotAnImage(end);
    // The places of tracks named during the reading, before the tracks are sorted.
    const std::vector<TrackId> withoutBlock = tracksAt(recorded_, withoutBlock_);
    const std::vector<TrackId> secondBlocks = tracksAt(recorded_, secondBlocks_);
    // From here on the saved places may no longer lead to their tracks. The checks below read
    // disk_.tracks, which findMissingTracks needs in order.
    placeTracks();

    ImageVerdict& verdict = disk_.verdict;
    verdict.problemCount = disk_.problems;
    verdict.geometry.tracks = disk_.recordedTracks;
    // Without a declared range, cylinders and heads keep their initial values. Both ends of the
    // range belong to it, so cylinders 0 to 79 make 80.
    if (disk_.declared) {
        verdict.geometry.cylinders = std::uint64_t{disk_.declared->maxCylinder} - disk_.declared->minCylinder + 1;
        verdict.geometry.heads = std::uint64_t{disk_.declared->maxHead} - disk_.declared->minHead + 1;
    }
    // Being unreadable outranks every other grade: no rule is applied and the listed problems are
    // dropped, though problemCount and the geometry set above remain.
    if (!disk_.unreadable.empty()) {
        verdict.verdict = Verdict::unreadable;
        verdict.reason = disk_.unreadable;
        verdict.problems.clear();
        return;
    }
    const std::deque<TrackFacts>& tracks = disk_.tracks;

    // The rules of the records.
    std::vector<Finding>& damage = verdict.damage;
    const FirstHeader& first = end.firstHeader;
    if (first.kind == FirstHeaderKind::repaired)
        damage.push_back({FindingKind::damagedFirstHeader, repairWords(first), {}, 1});
    // A repaired first header of another kind says it better than its checksum.
    const bool firstCorruptSaid =
        first.kind == FirstHeaderKind::repaired && !corruptUnknown_.empty() && corruptUnknown_.front().second == 0;
    // A record already told of by the repair finding is taken off the count, and the words start
    // from the next one. With three such records, the first of them at 0 under a repaired header,
    // the finding counts 2 and names the second. So corruptUnknown_ must keep at least two entries
    // whenever more than one record was counted.
    if (const std::uint64_t corrupt = corruptUnknownCount_ - (firstCorruptSaid ? 1 : 0); corrupt != 0) {
        const auto& [name, start] = corruptUnknown_[firstCorruptSaid ? 1 : 0];
        damage.push_back({FindingKind::corruptUnknownRecord,
                          corrupt == 1 ? "a record of unknown kind " + std::string(name.data()) + " at " +
                                             std::to_string(start) + " whose checksum differs"
                                       : std::to_string(corrupt) +
                                             " records of unknown kinds whose checksums differ, the first " +
                                             name.data() + " at " + std::to_string(start),
                          {},
                          corrupt});
    }
    // Only nonzero bytes after the end are damage; plain zeros become a note further down. If
    // their number is not known, the count is 0.
    if (end.nonzeroAfter)
        damage.push_back({FindingKind::trailingBytes, endWords(end), {}, end.trailingBytes.value_or(0)});
    if (!disk_.infoRead)
        damage.push_back({FindingKind::noInfo, "no INFO record", {}, 0});
    if (!withoutBlock.empty())
        addNamedTracks(damage, FindingKind::noDataBlock, forTracks("no data block", withoutBlock), withoutBlock);
    // A single block has its own wording, so `counted` is reached with 2 or more and its empty
    // singular is not used.
    if (orphanBlocks_ != 0)
        damage.push_back({FindingKind::orphanBlock,
                          orphanBlocks_ == 1 ? "a data block of no track at " + std::to_string(firstOrphanAt_)
                                             : counted(orphanBlocks_, "", "data blocks of no track, the first at ") +
                                                   std::to_string(firstOrphanAt_),
                          {},
                          orphanBlocks_});
    if (!secondBlocks.empty())
        addNamedTracks(damage, FindingKind::secondBlock,
                       forTracks(secondBlocks.size() == 1 ? "a second data block" : "second data blocks", secondBlocks),
                       secondBlocks);
    const std::vector<TrackId> doubled =
        tracksWhere(tracks, [](const TrackFacts& track) { return track.described > 1; });
    if (doubled.size() == 1) {
        // The id was taken from these same tracks, so find_if meets it and its result is read
        // without a test against end().
        const std::uint32_t times = std::find_if(tracks.begin(), tracks.end(), [&](const TrackFacts& track) {
                                        return track.id == doubled.front();
                                    })->described;
        addNamedTracks(damage, FindingKind::doubledTrack,
                       "track " + trackName(doubled.front()) + " described " +
                           (times == 2 ? std::string("twice") : std::to_string(times) + " times"),
                       doubled);
    } else if (!doubled.empty()) {
        addNamedTracks(damage, FindingKind::doubledTrack,
                       counted(doubled.size(), "track", "tracks") +
                           " described more than once: " + namesOf(doubled, doubled.size()),
                       doubled);
    }
    // findMissingTracks reads the range without testing it, so it may only be called when one was
    // declared.
    if (disk_.declared)
        findMissingTracks(disk_, damage);
    // Tracks past the limit are not among those the rules above looked at, so this finding tells
    // how far the other findings reach.
    if (tracksNotKept_ != 0)
        damage.push_back(
            {FindingKind::tooManyTracks,
             "more tracks than any disk holds: " + counted(tracksNotKept_, "track record", "track records") +
                 " past the first " + std::to_string(maxTracksKept) + " tracks were not checked",
             {},
             tracksNotKept_});
    if (joinedAt_)
        damage.push_back({FindingKind::joinedImages,
                          "another image begins at " + std::to_string(*joinedAt_) + ": two files joined?",
                          {},
                          joins_});

    // What is worth knowing.
    std::vector<Finding>& notes = verdict.notes;
    // The words are built from the whole list before addNamedTracks cuts it, so "and N more" in
    // them covers the tracks that the finding does not list.
    const auto note = [&](FindingKind kind, const std::string& words, const std::vector<TrackId>& concerned) {
        addNamedTracks(notes, kind, words + onTracks(concerned), concerned);
    };
    if (unknownEncoder_)
        note(FindingKind::unknownEncoder,
             "unknown encoder type " + std::to_string(*unknownEncoder_) + " (gap streams not decoded)", {});
    if (const auto fuzzy = tracksWhere(tracks, [](const TrackFacts& track) { return track.fuzzyElements != 0; });
        !fuzzy.empty())
        note(FindingKind::fuzzyElements, "fuzzy elements", fuzzy);
    // Ordered maps make the notes come out by label and by density number, whatever the order of
    // the tracks.
    std::map<std::string, std::vector<TrackId>> protections;
    std::map<std::uint32_t, std::vector<TrackId>> unknownDensities;
    for (const TrackFacts& track : tracks) {
        if (track.state == TrackState::missing)
            continue;
        const DensityType density = densityTypeOf(track.fields.DensType);
        // A protection is grouped by its label, so types that share one share a note. When sixteen
        // unknown types are held, a seventeenth is left out, but further tracks of the sixteen
        // still join theirs.
        if (density.protection)
            protections[density.label].push_back(track.id);
        else if (!density.known && (unknownDensities.size() < unknownDensitiesNoted ||
                                    unknownDensities.count(track.fields.DensType) != 0))
            unknownDensities[track.fields.DensType].push_back(track.id);
    }
    for (const auto& [label, concerned] : protections)
        note(FindingKind::protection, label, concerned);
    if (const auto noise =
            tracksWhere(tracks, [](const TrackFacts& track) { return track.fields.DensType == noiseDensity; });
        !noise.empty())
        note(FindingKind::noiseTracks, "noise", noise);
    // The number in the words is of gaps and the finding's own count is of tracks: three looping
    // gaps on one track read "3 looping gaps on track 01.0" with a count of 1.
    if (loopingGaps_ != 0)
        note(FindingKind::loopingGaps,
             loopingGaps_ == 1 ? "a looping gap" : std::to_string(loopingGaps_) + " looping gaps",
             tracksWhere(tracks, [](const TrackFacts& track) { return track.loopingGaps != 0; }));
    for (const auto& [density, concerned] : unknownDensities)
        note(FindingKind::unknownDensityTypes, "unknown density type " + std::to_string(density), concerned);
    if (!unknownKinds_.empty()) {
        std::string words = "records of kinds not decoded:";
        // The number is added only for a kind met more than once, as in " ABCD EFGH (3)".
        for (const auto& [kind, count] : unknownKinds_)
            words += " " + kind + (count > 1 ? " (" + std::to_string(count) + ")" : "");
        note(FindingKind::unknownRecordKinds, words, {});
    }
    if (!unknownDataTypes_.empty() || !unknownGapTypes_.empty()) {
        std::string words = "element types not decoded:";
        // Data and gap elements are numbered apart, so each number carries its stream's name:
        // "data 9 data 11 gap 9".
        for (const unsigned type : unknownDataTypes_)
            words += " data " + std::to_string(type);
        for (const unsigned type : unknownGapTypes_)
            words += " gap " + std::to_string(type);
        note(FindingKind::unknownElementTypes, words, {});
    }
    // The reading can stop at zeros in two ways, in a header cut short or at a record id that
    // starts with a zero byte. Either counts only if nothing but zeros was met after it.
    const bool endsInZeros =
        !end.nonzeroAfter && (end.reason == EndReason::partialHeader || end.reason == EndReason::zeroId);
    // With a byte count, the zeros are known to be padding. Without one, the rest was not read and
    // the note says so, unless the search for the end gave up, which has its own note below.
    if (endsInZeros && end.trailingBytes)
        notes.push_back({FindingKind::zeroPadding,
                         counted(*end.trailingBytes, "byte", "bytes") + " of zero padding after the last record",
                         {},
                         *end.trailingBytes});
    else if (endsInZeros && !end.endNotFound)
        notes.push_back({FindingKind::unreadEnd,
                         "the listing ends at a record id that begins with a zero byte at " +
                             std::to_string(end.position) + "; what follows was not read",
                         {},
                         0});
    // Goes to addNamedTracks directly, since these words already name the tracks and `note` would
    // name them a second time.
    if (const auto outside = tracksWhere(tracks, [](const TrackFacts& track) { return track.outsideRange; });
        !outside.empty())
        addNamedTracks(notes, FindingKind::outsideRange,
                       counted(outside.size(), "track", "tracks") +
                           " outside the declared range: " + namesOf(outside, outside.size()),
                       outside);
    // The shift turns bytes into MiB: 4194304 would read as 4.
    if (end.endNotFound)
        notes.push_back({FindingKind::noEndFound,
                         "no end within " + std::to_string(mostReadOn >> 20) + " MiB after the last record",
                         {},
                         0});

    // A problem line of the listing is enough for "damaged", even when no rule was broken. Notes
    // count only when there is no damage, and with neither the verdict keeps its initial value.
    if (verdict.problemCount > 0 || !damage.empty())
        verdict.verdict = Verdict::damaged;
    else if (!notes.empty())
        verdict.verdict = Verdict::notes;
}

}  // namespace disklens
