/*
 * Gathers one image's facts from the decoders' calls into counters, bounded sets of tracks and
 * kinds and a short list of problems, then turns them into notes and a verdict. A block call sets
 * currentTrack_, and the gap and data elements after it are charged to that track. The endImage
 * call settles whether the image can be read at all; until it comes, verdict() answers unreadable.
 * verdict() builds on a copy of the gathered result, so asking twice gives the same answer.
 */
#include "listeners/check/verdict.h"

#include "common/format.h"
#include "listeners/json/json_listing.h"
#include "listeners/text/listing_words.h"

#include <array>

namespace disklens {
namespace {

// Hostile images can name any number of tracks and kinds: sets stop growing here.
constexpr std::size_t largestSet = 4096;
constexpr std::size_t tracksShown = 8;
// Each unknown density owns a track set of up to 4096 entries, so 16 of them already allow 65536
// places.
constexpr std::size_t unknownDensitiesKept = 16;

constexpr std::uint32_t firstProtectionDensity = 3;
constexpr std::uint32_t lastKnownDensity = 9;
constexpr unsigned lastKnownDataType = 5;
constexpr unsigned lastKnownGapType = 2;

// A full set drops new values silently, so the cylinder and head counts, taken from set sizes,
// stop at 4096.
template <typename Set, typename Value>
void insertBounded(Set& set, const Value& value)
{
    if (set.size() < largestSet)
        set.insert(value);
}

std::string trackName(std::uint32_t cylinder, std::uint32_t head)
{
    return std::to_string(cylinder) + "." + std::to_string(head);
}

std::vector<std::string> trackNames(const std::set<std::pair<std::uint32_t, std::uint32_t>>& tracks)
{
    std::vector<std::string> names;
    names.reserve(tracks.size());
    for (const auto& [cylinder, head] : tracks)
        names.push_back(trackName(cylinder, head));
    return names;
}

// "track 0.1", "tracks 0.0, 0.1 and 3 more"
std::string onTracks(const std::vector<std::string>& names)
{
    if (names.empty())
        return "";
    std::string words = names.size() == 1 ? " on track " : " on tracks ";
    for (std::size_t index = 0; index < names.size() && index < tracksShown; ++index)
        words += (index == 0 ? "" : ", ") + names[index];
    // With 11 names the loop writes the first 8 and this adds "and 3 more".
    if (names.size() > tracksShown)
        words += " and " + std::to_string(names.size() - tracksShown) + " more";
    return words;
}

std::string jsonOf(const Problem& problem, std::string_view words)
{
    std::string json;
    Output out = memoryOutput(json, 1024);
    writeJsonProblemFields(out, problem, words);
    flushOutput(out);
    return json;
}

}  // namespace

const char* wordOf(Verdict verdict)
{
    // The enumerator's value is the index, so this order must follow the one in Verdict, as must
    // the names below.
    constexpr std::array<const char*, 4> words = {"OK", "NOTES", "DAMAGED", "UNREADABLE"};
    return words[static_cast<std::size_t>(verdict)];
}

const char* jsonNameOf(Verdict verdict)
{
    constexpr std::array<const char*, 4> names = {"ok", "notes", "damaged", "unreadable"};
    return names[static_cast<std::size_t>(verdict)];
}

void VerdictListener::beginImage(const ImageStart& start)
{
    result_.size = start.size;
}

void VerdictListener::record(const RecordSummary&)
{
    ++result_.records;
}

// A full map refuses new names but goes on counting those it holds.
void VerdictListener::unknownRecord(const UnknownRecord& record)
{
    if (unknownKinds_.size() < largestSet || unknownKinds_.count(record.name.data()) != 0)
        ++unknownKinds_[record.name.data()];
}

void VerdictListener::info(const InfoBody& info)
{
    if (!info.encoderKnown)
        unknownEncoder_ = info.fields.Encoder;
}

void VerdictListener::track(const TrackImage& track)
{
    const ImageRecord& image = track.fields;
    // Counts track records, so a track recorded twice counts twice, while cylinders and heads are
    // counted as distinct values.
    ++result_.geometry.tracks;
    insertBounded(cylinders_, image.Cyl);
    insertBounded(heads_, image.Head);
    const std::pair place{image.Cyl, image.Head};
    // Noise is tested first so that its density is not sorted into the ranges below. Otherwise 3
    // to 9 goes under the protection's name, 10 and up under its number, and lower values leave no
    // note. The count test keeps operator[] from adding a seventeenth unknown density, yet lets
    // the 16 already in the map gain tracks.
    if (image.DensType == noiseDensity)
        insertBounded(noiseTracks_, place);
    else if (image.DensType >= firstProtectionDensity && image.DensType <= lastKnownDensity)
        insertBounded(protectionTracks_[track.density], place);
    else if (image.DensType > lastKnownDensity &&
             (unknownDensityTracks_.size() < unknownDensitiesKept || unknownDensityTracks_.count(image.DensType) != 0))
        insertBounded(unknownDensityTracks_[image.DensType], place);
}

void VerdictListener::block(const BlockSummary& block)
{
    ++result_.dataBlocks;
    currentTrack_ = block.track;
}

void VerdictListener::descriptor(const DescriptorSummary&)
{
    ++result_.geometry.blocks;
}

void VerdictListener::gapElement(const GapElement& element)
{
    if (element.header.type > lastKnownGapType)
        insertBounded(unknownGapTypes_, element.header.type);
}

void VerdictListener::gapStreamEnd(const GapStreamEnd& end)
{
    if (!end.loopingRequired)
        return;
    ++loopingGaps_;
    noteTrack(loopingTracks_);
}

void VerdictListener::dataElement(const DataElement& element)
{
    if (element.header.type == fuzzyDataType)
        noteTrack(fuzzyTracks_);
    else if (element.header.type > lastKnownDataType)
        insertBounded(unknownDataTypes_, element.header.type);
}

void VerdictListener::noteTrack(TrackSet& tracks)
{
    // Without a current track nothing is inserted; a looping gap still shows through its counter.
    if (currentTrack_)
        insertBounded(tracks, std::pair{currentTrack_->cylinder, currentTrack_->head});
}

void VerdictListener::problem(const Problem& problem)
{
    // Only the problems kept are put into words: an image can hold millions.
    if (result_.problems.size() < keptProblems) {
        std::string words = problemWords(problem);
        // Reads words, so it has to run before they are moved away.
        std::string json = jsonOf(problem, words);
        keepProblem(problem.position, std::move(words), std::move(json));
    }
    ++result_.problemCount;
}

void VerdictListener::alarm(const Alarm&)
{
    ++result_.alarms;
}

void VerdictListener::keepProblem(std::uint64_t position, std::string words, std::string json)
{
    // Checked here again because endImage calls this without testing the limit.
    if (result_.problems.size() < keptProblems)
        result_.problems.push_back({position, std::move(words), std::move(json)});
}

void VerdictListener::endImage(const ImageEnd& end)
{
    // Set before the early return, since verdict() needs both flags for an image that ends without
    // trouble too.
    startsLikeImage_ = end.startsLikeImage;
    empty_ = end.reason == EndReason::endOfFile && end.position == 0;
    // Damage that the listing itself does not mark: it ends in silence.
    const std::string words = endWords(end);
    if (words.empty())
        return;
    const bool partial = end.reason == EndReason::partialHeader;
    // Words without a partial header stand for bytes found after the end, so nonzeroAfter must
    // hold a value here.
    const std::uint64_t position = partial ? end.position : *end.nonzeroAfter;
    std::string json;
    Output out = memoryOutput(json, 256);
    print<",\"problem\":\"%s\",\"position\":%u,\"message\":\"%s\",\"stops_listing\":true">(
        out, partial ? "partial_header" : "unreached_bytes", position, std::string_view(words));
    flushOutput(out);
    keepProblem(position, words, json);
    ++result_.problemCount;
}

ImageVerdict VerdictListener::verdict() const
{
    ImageVerdict verdict = result_;
    verdict.geometry.cylinders = cylinders_.size();
    verdict.geometry.heads = heads_.size();
    if (!startsLikeImage_) {
        verdict.verdict = Verdict::unreadable;
        verdict.problems.clear();
        verdict.reason = empty_ ? "not a VQD image: it is empty"
                                : "not a VQD image: it does not begin with a record header of a known kind";
        return verdict;
    }

    // Notes appear in the order of the calls below, and their tracks by cylinder, then head, as
    // the set sorts them.
    const auto add = [&](NoteKind kind, const std::string& words, const TrackSet& tracks) {
        const std::vector<std::string> names = trackNames(tracks);
        verdict.notes.push_back({kind, words + onTracks(names), names});
    };
    if (unknownEncoder_)
        add(NoteKind::unknownEncoder,
            "unknown encoder type " + std::to_string(*unknownEncoder_) + " (gap streams not decoded)", {});
    if (!fuzzyTracks_.empty())
        add(NoteKind::fuzzyElements, "fuzzy elements", fuzzyTracks_);
    for (const auto& [density, tracks] : protectionTracks_)
        add(NoteKind::protection, density, tracks);
    if (!noiseTracks_.empty())
        add(NoteKind::noiseTracks, "noise", noiseTracks_);
    if (loopingGaps_ > 0)
        add(NoteKind::loopingGaps, loopingGaps_ == 1 ? "a looping gap" : std::to_string(loopingGaps_) + " looping gaps",
            loopingTracks_);
    for (const auto& [density, tracks] : unknownDensityTracks_)
        add(NoteKind::unknownDensityTypes, "unknown density type " + std::to_string(density), tracks);
    if (!unknownKinds_.empty()) {
        std::string words = "records of kinds not decoded:";
        for (const auto& [kind, count] : unknownKinds_)
            words += " " + kind + (count > 1 ? " (" + std::to_string(count) + ")" : "");
        add(NoteKind::unknownRecordKinds, words, {});
    }
    // Both sets share one note: data types 6 and 9 with gap type 3 give "element types not
    // decoded: data 6 data 9 gap 3".
    if (!unknownDataTypes_.empty() || !unknownGapTypes_.empty()) {
        std::string words = "element types not decoded:";
        for (const unsigned type : unknownDataTypes_)
            words += " data " + std::to_string(type);
        for (const unsigned type : unknownGapTypes_)
            words += " gap " + std::to_string(type);
        add(NoteKind::unknownElementTypes, words, {});
    }

    // A single problem outweighs any number of notes; with neither, the verdict stays at its
    // initial ok.
    if (verdict.problemCount > 0)
        verdict.verdict = Verdict::damaged;
    else if (!verdict.notes.empty())
        verdict.verdict = Verdict::notes;
    return verdict;
}

}  // namespace disklens
