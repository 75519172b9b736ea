/*
 * Rebuilds a ProfileFacts from the JSON of a saved verdict, refusing the whole when a required
 * member is missing, of the wrong kind or out of range. savedProfileFacts() reads the verdict word
 * and the size, then the header, then expands each run into one record per track. The header must
 * come first, because the runs use the range and the declared flag it stores. Helpers signal
 * failure by false or an empty optional and may leave the facts half filled, so the entry function
 * then returns nothing.
 */
#include "readers/profile_facts_reader.h"

#include "common/verdict_words.h"
#include "model/disk_model.h"

#include <algorithm>

namespace disklens {
namespace {

// A missing member and one that is negative, fractional or not a number all give nothing, so
// callers cannot tell them apart.
std::optional<std::uint64_t> numberMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->unsignedInteger() : std::nullopt;
}

std::optional<bool> flagMember(const JsonValue& object, std::string_view name)
{
    const std::optional<JsonValue> value = object.member(name);
    return value ? value->boolean() : std::nullopt;
}

// `count` unsigned numbers of an array, each at most `most`.
template <std::size_t count>
std::optional<std::array<std::uint64_t, count>> numbers(const JsonValue& array, std::uint64_t most)
{
    // An object with two members also lists four elements, so the count alone would not rule it
    // out.
    if (!array.isArray())
        return std::nullopt;
    const std::vector<JsonValue> items = array.elements();
    if (items.size() != count)
        return std::nullopt;
    std::array<std::uint64_t, count> values{};
    for (std::size_t index = 0; index < count; ++index) {
        const std::optional<std::uint64_t> value = items[index].unsignedInteger();
        if (!value || *value > most)
            return std::nullopt;
        values[index] = *value;
    }
    return values;
}

// The shade of a grid symbol into `shade`; false for a symbol of none.
bool shadeOfSymbol(std::string_view symbol, Shade& shade)
{
    // The length is tested before the first character is read, so an empty symbol matches no row.
    for (const ShadeRow& row : shadeRows)
        if (symbol.size() == 1 && symbol[0] == row.symbol) {
            shade = row.shade;
            return true;
        }
    return false;
}

// Needs facts.range to be set. The range holds first cylinder, last cylinder, first head, last
// head, both ends included: with 0, 39, 0, 1, cylinder 39 head 1 is inside and cylinder 40 is not.
bool inRange(const ProfileFacts& facts, const TrackId& track)
{
    const std::array<std::uint64_t, 4>& range = *facts.range;
    return track.cylinder >= range[0] && track.cylinder <= range[1] && track.head >= range[2] && track.head <= range[3];
}

// One run, [cylinder, head, tracks, density, shade, fuzzy], its tracks appended; false when it does not hold.
bool takeRun(const JsonValue& run, ProfileFacts& facts)
{
    if (!run.isArray() || run.elements().size() != 6)
        return false;
    const std::vector<JsonValue> items = run.elements();
    const std::optional<std::uint64_t> cylinder = items[0].unsignedInteger(), head = items[1].unsignedInteger(),
                                       tracks = items[2].unsignedInteger(), density = items[3].unsignedInteger(),
                                       fuzzy = items[5].unsignedInteger();
    const std::optional<std::string_view> symbol = items[4].string();
    Shade shade = Shade::intact;
    if (!symbol || !shadeOfSymbol(*symbol, shade))
        return false;
    // The track count is compared with the room left rather than added to the list's size, as a
    // count near 2^64 would wrap the sum. Accepted runs keep the list within maxTrackRecords, so
    // the subtraction does not wrap either.
    if (!cylinder || !head || !tracks || !density || !fuzzy || *cylinder > UINT32_MAX || *head > UINT32_MAX ||
        *density > UINT32_MAX || *fuzzy > 1 || *tracks == 0 || *tracks > maxTrackRecords - facts.trackList.size())
        return false;
    // Without a range both bounds are 0, as for a range with head 0 alone.
    const std::uint64_t firstHead = facts.range ? (*facts.range)[2] : 0;
    const std::uint64_t lastHead = facts.range ? (*facts.range)[3] : 0;
    TrackId track{static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head)};
    for (std::uint64_t index = 0; index < *tracks; ++index) {
        // Stepping before each track but the first lets a run end exactly on the last track that
        // can be numbered. Only a run that would go on from there is refused.
        if (index != 0) {
            if (track.cylinder == UINT32_MAX && track.head >= lastHead)
                return false;
            track = nextTrack(track, firstHead, lastHead);
        }
        // Density, shade and fuzzy are shared by the whole run. The recorded and outsideRange
        // flags are not saved but worked out again from the shade and the declared range.
        facts.trackList.push_back({.id = track,
                                   .density = static_cast<std::uint32_t>(*density),
                                   .shade = shade,
                                   .recorded = shade != Shade::missing,
                                   .outsideRange = facts.rangeDeclared && !inRange(facts, track),
                                   .fuzzy = *fuzzy == 1});
    }
    return true;
}

// All nine members must be present, but range and encoder may be null, which leaves their facts
// unset.
bool takeHeader(const JsonValue& saved, ProfileFacts& facts)
{
    const std::optional<JsonValue> range = saved.member("range");
    const std::optional<JsonValue> encoder = saved.member("encoder");
    const std::optional<JsonValue> platforms = saved.member("platforms");
    const std::optional<bool> declared = flagMember(saved, "declared");
    const std::optional<std::uint64_t> tracks = numberMember(saved, "tracks");
    const std::optional<std::uint64_t> ctei = numberMember(saved, "ctei"), ctex = numberMember(saved, "ctex");
    const std::optional<bool> unknown = flagMember(saved, "unknown_records");
    const std::optional<bool> padding = flagMember(saved, "zero_padding");
    if (!range || !encoder || !platforms || !declared || !tracks || !ctei || !ctex || !unknown || !padding)
        return false;
    if (range->kind() != JsonKind::null) {
        facts.range = numbers<4>(*range, UINT32_MAX);
        // Both pairs must be in order, first before or equal to last.
        if (!facts.range || (*facts.range)[0] > (*facts.range)[1] || (*facts.range)[2] > (*facts.range)[3])
            return false;
    }
    const std::optional<std::array<std::uint64_t, 4>> codes = numbers<4>(*platforms, UINT32_MAX);
    // A declared range without numbers is refused, which is what lets takeRun() call inRange()
    // whenever rangeDeclared is set.
    if (!codes || (*declared && !facts.range))
        return false;
    if (encoder->kind() != JsonKind::null) {
        const std::optional<std::uint64_t> code = encoder->unsignedInteger();
        if (!code || *code > UINT32_MAX)
            return false;
        // infoRead is set only together with an encoder code, so a null encoder stays distinct
        // from code 0.
        facts.infoRead = true;
        facts.encoder = static_cast<std::uint32_t>(*code);
    }
    for (std::size_t index = 0; index < 4; ++index)
        facts.platforms[index] = static_cast<std::uint32_t>((*codes)[index]);
    facts.rangeDeclared = *declared;
    facts.tracks = *tracks;
    facts.extensionInfoRecords = *ctei;
    facts.extensionTrackRecords = *ctex;
    facts.unknownRecords = *unknown;
    facts.zeroPadding = *padding;
    return true;
}

// The verdict object's verdict into `judged`; false when it has none.
bool savedVerdict(const JsonValue& verdict, Verdict& judged)
{
    // A missing word, a non-string and an unknown name all end in an empty optional, and judged
    // then keeps its old value.
    const std::optional<JsonValue> word = verdict.member("verdict");
    const std::optional<std::string_view> name = word ? word->string() : std::nullopt;
    const std::optional<Verdict> known = name ? verdictNamed(*name) : std::nullopt;
    if (known)
        judged = *known;
    return known.has_value();
}

}  // namespace

std::optional<ProfileFacts> savedProfileFacts(const JsonValue& verdict)
{
    const std::optional<JsonValue> saved = verdict.member("profile_facts");
    Verdict judged = Verdict::unreadable;
    if (!saved || !saved->isObject() || !savedVerdict(verdict, judged))
        return std::nullopt;
    // isImage is not read from the JSON: it follows from the verdict being other than unreadable.
    ProfileFacts facts{.isImage = judged != Verdict::unreadable, .verdict = judged};
    // An absent or null size leaves the fact empty, while a size of another kind or below zero
    // refuses the document.
    if (const std::optional<JsonValue> size = verdict.member("size"); size && size->kind() != JsonKind::null) {
        facts.size = size->unsignedInteger();
        if (!facts.size)
            return std::nullopt;
    }
    const std::optional<JsonValue> runs = saved->member("track_runs");
    if (!takeHeader(*saved, facts) || !runs || !runs->isArray())
        return std::nullopt;
    // One bad run drops the tracks already taken from earlier runs too.
    for (const JsonValue& run : runs->elements())
        if (!takeRun(run, facts))
            return std::nullopt;
    return facts;
}

}  // namespace disklens
