/*
 * Sets two images side by side and names what differs, from models and summaries already filled
 * in. compareImages walks both track lists in step, collects the differences of each track, then
 * compares the metadata. Damage or a track difference makes the word different; otherwise it is
 * same, and the layouts are compared to say why the bytes are not equal. Metadata differences are
 * listed without changing the word. descriptorDifference is a finer, separate step for one
 * descriptor of two blocks, and stops at the first difference it meets.
 */
#include "content/content_comparison.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

namespace disklens {
namespace {

// The description's fields as the listing names them, each a run of bytes
// of the record's layout: from the first word of a field to past its last.
struct NamedWords {
    const char* name;  // nullptr: not named (reserved words)
    std::size_t start;
    std::size_t end;
};

// The bytes of `first` up to and including those of `last`, two members of `Record`.
#define DISKLENS_FIELDS(Record, first, last) offsetof(Record, first), offsetof(Record, last) + sizeof(Record::last)

// Cyl runs from MinCyl to the end of MaxCyl, so a change of either bound is reported under one
// name; Head and Stamp are joined in the same way. Entries stand in the order of the record's
// members, as coversWhole demands.
constexpr std::array<NamedWords, 13> infoFields = {{
    {"Type", DISKLENS_FIELDS(InfoRecord, Type, Type)},
    {"Encoder", DISKLENS_FIELDS(InfoRecord, Encoder, Encoder)},
    {"EncoderRev", DISKLENS_FIELDS(InfoRecord, EncoderRev, EncoderRev)},
    {"RelID", DISKLENS_FIELDS(InfoRecord, RelID, RelID)},
    {"RelRev", DISKLENS_FIELDS(InfoRecord, RelRev, RelRev)},
    {"Origin", DISKLENS_FIELDS(InfoRecord, Origin, Origin)},
    {"Cyl", DISKLENS_FIELDS(InfoRecord, MinCyl, MaxCyl)},
    {"Head", DISKLENS_FIELDS(InfoRecord, MinHead, MaxHead)},
    {"Stamp", DISKLENS_FIELDS(InfoRecord, Date, Time)},
    {"Platform", DISKLENS_FIELDS(InfoRecord, Platform, Platform)},
    {"DiskNum", DISKLENS_FIELDS(InfoRecord, DiskNum, DiskNum)},
    {"UserId", DISKLENS_FIELDS(InfoRecord, UserId, UserId)},
    {nullptr, DISKLENS_FIELDS(InfoRecord, Reserved, Reserved)},
}};

constexpr std::array<NamedWords, 3> extensionInfoFields = {{
    {"VQD_File_CRC", DISKLENS_FIELDS(ExtensionInfoRecord, VQD_File_CRC, VQD_File_CRC)},
    {"Analyzer_rev", DISKLENS_FIELDS(ExtensionInfoRecord, Analyzer_rev, Analyzer_rev)},
    {nullptr, DISKLENS_FIELDS(ExtensionInfoRecord, Reserved, Reserved)},
}};

constexpr std::array<NamedWords, 7> extensionTrackFields = {{
    {"Track", DISKLENS_FIELDS(ExtensionTrackRecord, Track, Track)},
    {"Side", DISKLENS_FIELDS(ExtensionTrackRecord, Side, Side)},
    {"DensType", DISKLENS_FIELDS(ExtensionTrackRecord, DensType, DensType)},
    {"FormatId", DISKLENS_FIELDS(ExtensionTrackRecord, FormatId, FormatId)},
    {"Fix", DISKLENS_FIELDS(ExtensionTrackRecord, Fix, Fix)},
    {"TrkSize", DISKLENS_FIELDS(ExtensionTrackRecord, TrkSize, TrkSize)},
    {nullptr, DISKLENS_FIELDS(ExtensionTrackRecord, Reserved, Reserved)},
}};

#undef DISKLENS_FIELDS

// Every byte of each layout belongs to one field.
template <std::size_t count>
constexpr bool coversWhole(const std::array<NamedWords, count>& fields, std::size_t size)
{
    std::size_t next = 0;
    for (const NamedWords& field : fields) {
        // Each field has to start where the one before it ended, which rules out gaps, overlaps
        // and entries out of order. Fields 0 to 4 and 4 to 8 over a size of 8 take next through 0,
        // 4 and 8, and pass.
        if (field.start != next)
            return false;
        next = field.end;
    }
    return next == size;
}
// A member added to a record without an entry in its table stops the build here, instead of going
// uncompared.
static_assert(coversWhole(infoFields, sizeof(InfoRecord)) &&
              coversWhole(extensionInfoFields, sizeof(ExtensionInfoRecord)) &&
              coversWhole(extensionTrackFields, sizeof(ExtensionTrackRecord)));

template <typename Record>
bool sameWords(const Record& first, const Record& second, const NamedWords& field)
{
    // Raw bytes are compared from start up to, but not including, end, so a field that spans
    // several members needs no case of its own.
    return std::memcmp(reinterpret_cast<const char*>(&first) + field.start,
                       reinterpret_cast<const char*>(&second) + field.start, field.end - field.start) == 0;
}

// Gathers the names of the fields that differ, and notes the reserved words that do.
class MetadataComparer {
public:
    explicit MetadataComparer(Comparison& comparison) : comparison_(comparison) {}

    template <typename Record, std::size_t count>
    void compare(const Record& first, const Record& second, const std::array<NamedWords, count>& fields,
                 std::vector<const char*>& names)
    {
        // The names are added to what the caller's list already holds, so one list can serve many
        // pairs of records.
        for (const NamedWords& field : fields) {
            if (sameWords(first, second, field))
                continue;
            // A name goes in once however many pairs differ in it: when Fix differs in five track
            // extensions, the list holds a single Fix. Reserved words have no name to list and
            // only set the flag.
            if (field.name == nullptr)
                reservedDiffer = true;
            else if (std::find(names.begin(), names.end(), std::string_view(field.name)) == names.end())
                names.push_back(field.name);
        }
    }

    // The fields of `subject` that differ, when any does.
    void add(MetadataSubject subject, const std::vector<const char*>& names)
    {
        if (!names.empty())
            comparison_.metadata.push_back({MetadataDifferenceKind::fields, subject, names});
    }

    // The subject's record in one image only, with every field named.
    template <std::size_t count>
    void onlyIn(MetadataSubject subject, bool inFirst, const std::array<NamedWords, count>& fields)
    {
        MetadataDifference difference{MetadataDifferenceKind::onlyIn, subject};
        difference.images = inFirst ? Images::first : Images::second;
        // Reserved words are passed over without setting reservedDiffer, since there is no second
        // record to differ from.
        for (const NamedWords& field : fields)
            if (field.name != nullptr)
                difference.fields.push_back(field.name);
        comparison_.metadata.push_back(std::move(difference));
    }

    // Stays set once a compare() has met differing reserved words, so it is read after the last of
    // those calls.
    bool reservedDiffer = false;

private:
    Comparison& comparison_;
};

void compareMetadata(const ContentSummary& first, const ContentSummary& second, bool bitSizesDiffer,
                     Comparison& comparison)
{
    MetadataComparer comparer(comparison);
    const ImageMetadata& a = first.metadata;
    const ImageMetadata& b = second.metadata;
    // With the flags equal, a.infoRead speaks for both images; when neither description was read,
    // nothing is reported.
    if (a.infoRead != b.infoRead) {
        comparer.onlyIn(MetadataSubject::imageDescription, a.infoRead, infoFields);
    } else if (a.infoRead) {
        std::vector<const char*> names;
        comparer.compare(a.info, b.info, infoFields, names);
        comparer.add(MetadataSubject::imageDescription, names);
    }
    // Only whether there are any records counts here: 0 against 2 is a description in the second
    // image only, while 1 against 3 goes on to compare the record each summary keeps.
    if ((a.extensionInfos == 0) != (b.extensionInfos == 0)) {
        comparer.onlyIn(MetadataSubject::extensionDescription, a.extensionInfos != 0, extensionInfoFields);
    } else if (a.extensionInfos != 0) {
        std::vector<const char*> names;
        comparer.compare(a.extensionInfo, b.extensionInfo, extensionInfoFields, names);
        comparer.add(MetadataSubject::extensionDescription, names);
    }
    if (a.extensionTracks != b.extensionTracks)
        comparison.metadata.push_back({.kind = MetadataDifferenceKind::recordCount,
                                       .subject = MetadataSubject::trackExtensions,
                                       .first = a.extensionTracks,
                                       .second = b.extensionTracks});
    // Of as many records, paired in the order of their words; of another number, only their numbers.
    std::vector<const char*> names;
    // The loop runs to the size of the first list and indexes the second with it, so equal
    // extensionTracks must mean equally many kept records in both summaries.
    if (a.extensionTracks == b.extensionTracks)
        for (std::size_t index = 0; index < a.keptTracks.size(); ++index)
            comparer.compare(a.keptTracks[index], b.keptTracks[index], extensionTrackFields, names);
    comparer.add(MetadataSubject::trackExtensions, names);
    // Reported only when neither the number of records nor a named field has told the two apart.
    // add() copies the names, so the list tested here is still the one it was given.
    if (names.empty() && a.extensionTracks == b.extensionTracks && a.otherExtensionTracks != b.otherExtensionTracks)
        comparison.metadata.push_back({MetadataDifferenceKind::otherwiseDiffer, MetadataSubject::trackExtensions});
    // The sizes were compared track by track during the walk in compareImages; here they become
    // one entry for the whole image.
    if (bitSizesDiffer)
        comparer.add(MetadataSubject::dataRecords, {"BitSize"});
    // Reserved words count as layout, not metadata. compareLayout finds this entry later and keeps
    // it, so it has to be noted before that call.
    if (comparer.reservedDiffer)
        comparison.layout.push_back(LayoutDifference::otherBytes);
}

// What else differs between two images of the same content.
void compareLayout(const ImageLayout& first, const ImageLayout& second, Comparison& comparison)
{
    // Collected apart from comparison.layout, which may already hold the otherBytes that
    // compareMetadata noted and is still to be tested below.
    std::vector<LayoutDifference> found;
    // The order is reported only of the same set of records; where the sets differ, the sequence
    // is not looked at.
    if (first.recordSet != second.recordSet)
        found.push_back(LayoutDifference::otherRecords);
    else if (first.recordSequence != second.recordSequence)
        found.push_back(LayoutDifference::recordOrder);
    if (first.dataKeys != second.dataKeys)
        found.push_back(LayoutDifference::dataKeys);
    if (first.streamLayout != second.streamLayout)
        found.push_back(LayoutDifference::streamLayout);
    if (first.fuzzyBytes != second.fuzzyBytes)
        found.push_back(LayoutDifference::fuzzyBytes);
    if (first.ending != second.ending)
        found.push_back(LayoutDifference::ending);
    // The bytes differ, so something does.
    if ((found.empty() && comparison.metadata.empty()) || !comparison.layout.empty())
        found.push_back(LayoutDifference::otherBytes);
    // An otherBytes noted earlier has been taken over as the last entry of found, so replacing the
    // list loses nothing. Noted reserved words together with differing data keys give dataKeys,
    // then otherBytes, each once.
    comparison.layout = std::move(found);
}

bool present(const TrackFacts* track)
{
    // A track the model does not list and one it lists as missing both count as absent.
    return track != nullptr && track->state != TrackState::missing;
}

Images imagesOf(bool first, bool second)
{
    // With both arguments false the answer would be second, so callers make sure that at least one
    // holds.
    return first && second ? Images::both : first ? Images::first : Images::second;
}

// Where a track lies in only one image, or in neither, or is damaged in one: nothing else is compared.
std::optional<Difference> presenceDifference(const TrackFacts* first, const TrackFacts* second)
{
    if (!present(first) || !present(second)) {
        // Exactly one image has the track, since the case of both was excluded above.
        if (present(first) || present(second))
            return Difference{.kind = DifferenceKind::onlyIn, .images = imagesOf(present(first), present(second))};
        // Neither image has the track, and images tells which of them lists it as missing.
        // walkTracks passes at least one entry that is not null, as imagesOf needs.
        return Difference{.kind = DifferenceKind::missing, .images = imagesOf(first != nullptr, second != nullptr)};
    }
    const bool firstDamaged = first->state == TrackState::damaged;
    const bool secondDamaged = second->state == TrackState::damaged;
    if (!firstDamaged && !secondDamaged)
        return std::nullopt;
    // With one damaged track, reason is that track's trouble and images says whose it is. With
    // both damaged, reason is the first image's and secondReason the second's.
    return Difference{.kind = DifferenceKind::damaged,
                      .images = imagesOf(firstDamaged, secondDamaged),
                      .reason = firstDamaged ? first->trouble : second->trouble,
                      .secondReason = firstDamaged && secondDamaged ? second->trouble : std::nullopt};
}

// The record's words that are content, then the block.
void compareContent(const TrackContent& a, const TrackContent& b, const FormComparison* forms, TrackDifference& track)
{
    std::vector<Difference>& found = track.differences;
    // Every differing word is reported, not just the first. The list is the one contentDigest
    // writes from, so a record word that changes the digest also shows up here.
    for (const TrackField& field : trackFields)
        if (a.record.*field.word != b.record.*field.word)
            found.push_back({.kind = DifferenceKind::field,
                             .field = field.json,
                             .first = a.record.*field.word,
                             .second = b.record.*field.word});
    // A block read in one image only has nothing to be set against, so its count and digest are
    // not compared.
    if (a.blockRead != b.blockRead) {
        found.push_back({.kind = DifferenceKind::dataBlock, .images = imagesOf(a.blockRead, b.blockRead)});
        return;
    }
    if (!a.blockRead)
        return;
    // Reported only where both records give the same BlockCnt: with 11 in each, 11 blocks read
    // against 9 is news, while records giving 11 and 9 would lead one to expect it.
    if (a.blocksRead != b.blocksRead && a.record.BlockCnt == b.record.BlockCnt)
        found.push_back({.kind = DifferenceKind::blocksRead, .first = a.blocksRead, .second = b.blocksRead});
    // Given forms, they decide and the digests are not consulted; without them the digests do. The
    // key of a serves for both, as the two contents were found under the same id.
    if (forms != nullptr ? !forms->sameBlocks(a.id.key()) : a.blockDigest != b.blockDigest) {
        found.push_back({.kind = DifferenceKind::blocks});
        // Digests or forms tell that the blocks differ but not where, so the track is marked for a
        // closer look, such as descriptorDifference gives.
        track.blocksToDescribe = true;
    }
}

// The differences of one track: where it is, whether it is damaged, then its record and its blocks.
TrackDifference compareTrack(const TrackId& id, const TrackFacts* first, const TrackFacts* second,
                             const TrackContent* a, const TrackContent* b, const FormComparison* forms)
{
    TrackDifference track{id, {}};
    std::vector<Difference>& found = track.differences;
    // A track absent or damaged on either side ends here with this single difference; past this
    // point both pointers are valid and neither track is damaged.
    if (std::optional<Difference> presence = presenceDifference(first, second)) {
        found.push_back(*presence);
        return track;
    }
    // At least one is null here, so a != b holds when exactly one summary has the track. When
    // neither has it, no difference is reported.
    if (a == nullptr || b == nullptr) {
        // Past the tracks the summary keeps, which the model calls damage.
        if (a != b)
            found.push_back({.kind = DifferenceKind::blocks});
        return track;
    }
    compareContent(*a, *b, forms, track);
    // The contents agree but the model rates the tracks differently, which must still count as a
    // difference. It is reported as blocks without setting blocksToDescribe, since there is no
    // differing descriptor to look for.
    if (found.empty() && first->state != second->state)
        found.push_back({.kind = DifferenceKind::blocks});
    return track;
}

std::array<std::uint64_t, 3> streamCounts(const std::vector<ElementContent>& elements)
{
    std::array<std::uint64_t, 3> counts{};
    // The stream's enumerator value is the index, so the values of StreamPart have to stay within
    // 0 to 2; descriptorDifference casts the index back.
    for (const ElementContent& element : elements)
        ++counts[static_cast<std::size_t>(element.stream)];
    return counts;
}

}  // namespace

const char* wordOf(ComparisonWord word)
{
    // Indexed by the enumerator's value, so this list and the one in jsonNameOf must both keep the
    // order of ComparisonWord.
    constexpr std::array<const char*, 3> words = {"IDENTICAL", "SAME", "DIFFERENT"};
    return words[static_cast<std::size_t>(word)];
}

const char* jsonNameOf(ComparisonWord word)
{
    constexpr std::array<const char*, 3> names = {"identical", "same", "different"};
    return names[static_cast<std::size_t>(word)];
}

namespace {

// The tracks of both images side by side, in cylinder and head order:
// `each(id, first, second)` for every track either holds, null where one does not.
template <typename Each>
void walkTracks(const std::deque<TrackFacts>& a, const std::deque<TrackFacts>& b, Each each)
{
    // A merge of two lists, each of which must be sorted by key. Keys 1, 2, 4 against 2, 3 give
    // the calls (1, null), (2, 2), (null, 3) and (4, null).
    for (std::size_t nextA = 0, nextB = 0; nextA < a.size() || nextB < b.size();) {
        const TrackFacts* trackA = nextA < a.size() ? &a[nextA] : nullptr;
        const TrackFacts* trackB = nextB < b.size() ? &b[nextB] : nullptr;
        // Of two different keys the smaller goes first; the other side is set to null for this
        // pass and offered again in the next.
        if (trackA != nullptr && trackB != nullptr && trackA->id.key() != trackB->id.key()) {
            if (trackA->id.key() < trackB->id.key())
                trackB = nullptr;
            else
                trackA = nullptr;
        }
        // Only a side that took part moves on. At least one pointer is not null in each pass, so
        // the loop comes to its end and the id passed on can be read.
        nextA += trackA != nullptr ? 1 : 0;
        nextB += trackB != nullptr ? 1 : 0;
        each(trackA != nullptr ? trackA->id : trackB->id, trackA, trackB);
    }
}

}  // namespace

// The caller says whether the images are identical; that is not checked here. Without forms,
// blocks are compared by their digests.
Comparison compareImages(const ImageSide& first, const ImageSide& second, bool identical, const FormComparison* forms)
{
    Comparison comparison;
    comparison.firstDamaged = first.disk.damaged();
    comparison.secondDamaged = second.disk.damaged();
    bool bitSizesDiffer = false;  // of the tracks both hold
    walkTracks(first.disk.tracks, second.disk.tracks,
               [&](const TrackId& id, const TrackFacts* trackA, const TrackFacts* trackB) {
                   ++comparison.tracks;
                   // Identical images need only the count of tracks, and the word is not set on
                   // their path.
                   if (identical)
                       return;
                   const TrackContent* contentA = first.content.find(id);
                   const TrackContent* contentB = second.content.find(id);
                   // Kept across all tracks once true. A different bitSize is not a difference of
                   // the track and so does not make the images different; it ends up as one
                   // metadata entry.
                   bitSizesDiffer =
                       bitSizesDiffer || (contentA != nullptr && contentB != nullptr && contentA->blockRead &&
                                          contentB->blockRead && contentA->bitSize != contentB->bitSize);
                   TrackDifference track = compareTrack(id, trackA, trackB, contentA, contentB, forms);
                   if (!track.differences.empty())
                       comparison.trackDifferences.push_back(std::move(track));
               });
    if (identical)
        return comparison;

    // Has to come before compareLayout, which reads both the metadata entries and the layout entry
    // made here.
    compareMetadata(first.content, second.content, bitSizesDiffer, comparison);
    // Damage in either image is enough, even if no track differs, so a damaged image is not called
    // the same as another. Metadata differences are left out on purpose of the word: they are
    // listed beside it.
    const bool differs = comparison.firstDamaged || comparison.secondDamaged || !comparison.trackDifferences.empty();
    comparison.word = differs ? ComparisonWord::different : ComparisonWord::same;
    // Layout is told only of images with the same content; for different ones even an otherBytes
    // noted for reserved words is dropped.
    if (comparison.word == ComparisonWord::same)
        compareLayout(first.content.layout, second.content.layout, comparison);
    else
        comparison.layout.clear();
    return comparison;
}

std::optional<Difference> descriptorDifference(std::uint32_t block, const BlockViews& first, const BlockViews& second,
                                               bool fuzzyPayloads)
{
    // Checked first because the field list below is chosen by the first view's form alone and
    // would misname the second view's words if the forms differed.
    if (first.sizesForm() != second.sizesForm())
        return Difference{.kind = DifferenceKind::descriptorForm, .first = first.sizesForm() ? 1u : 0u, .block = block};
    for (const DescriptorField& field : descriptorContentFields(first.sizesForm())) {
        const std::uint32_t a = first.fields().*field.word;
        const std::uint32_t b = second.fields().*field.word;
        if (a != b)
            return Difference{
                .kind = DifferenceKind::descriptorField, .field = field.name, .first = a, .second = b, .block = block};
    }
    const std::vector<ElementContent>& a = first.elements();
    const std::vector<ElementContent>& b = second.elements();
    const std::array<std::uint64_t, 3> countsA = streamCounts(a);
    const std::array<std::uint64_t, 3> countsB = streamCounts(b);
    // The list holds all streams together, but an element is numbered within its own. In forward,
    // forward, data, data, a difference at index 3 is element 1 of the data stream, counting from
    // 0.
    std::array<std::uint64_t, 3> seen{};
    for (std::size_t index = 0; index < std::min(a.size(), b.size()); ++index) {
        const ElementContent& x = a[index];
        const ElementContent& y = b[index];
        if (x.stream != y.stream)
            break;  // one stream ended first: its length says so
        const std::uint64_t element = seen[static_cast<std::size_t>(x.stream)]++;
        if (sameContent(x, y, fuzzyPayloads))
            continue;
        // The elements are returned with empty payloads, so the result does not point into blocks
        // that may be gone by the time it is used.
        if (x.type != y.type || x.size != y.size || x.value != y.value || x.payload.size() != y.payload.size())
            return Difference{.kind = DifferenceKind::element,
                              .block = block,
                              .stream = x.stream,
                              .element = element,
                              .firstElement = {x.stream, x.type, x.size, x.value, {}},
                              .secondElement = {y.stream, y.type, y.size, y.value, {}}};
        // The payloads are equally long and sameContent was false, so a differing byte exists and
        // both iterators can be read. For A1 B2 C3 against A1 B2 C4, byte is 2, first is C3 and
        // second is C4.
        const auto differing = std::mismatch(x.payload.begin(), x.payload.end(), y.payload.begin());
        const auto byte = static_cast<std::uint64_t>(differing.first - x.payload.begin());
        return Difference{.kind = DifferenceKind::payloadByte,
                          .first = *differing.first,
                          .second = *differing.second,
                          .block = block,
                          .stream = x.stream,
                          .element = element,
                          .byte = byte,
                          .firstElement = {x.stream, x.type, x.size, x.value, {}}};
    }
    // Reached when the shared elements agree or one stream ended early. Forward, forward, data
    // against forward, data, data breaks off at index 1, and the forward gap stream is reported
    // with lengths 2 and 1.
    for (std::size_t stream = 0; stream < countsA.size(); ++stream)
        if (countsA[stream] != countsB[stream])
            return Difference{.kind = DifferenceKind::streamLength,
                              .first = countsA[stream],
                              .second = countsB[stream],
                              .block = block,
                              .stream = static_cast<StreamPart>(stream)};
    // Speaks only for what the views gathered: neither read() nor incomplete() is asked here, so
    // that is left to the caller.
    return std::nullopt;
}

}  // namespace disklens
