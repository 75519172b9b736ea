/*
 * Turns the enumerations of an acceptance profile into text and back, through three constexpr
 * tables. From value to text, the enumerator's number indexes the table directly, with no bounds
 * check, so the lookups rest on the static_asserts that hold the rows in enum order. From text to
 * value, the rows are searched in turn, and a name that is in none of them gives nothing.
 */
#include "common/profile_words.h"

#include "common/table_order.h"

#include <array>

namespace disklens {
namespace {

// The three spellings can differ for one rule: densities is "densities" in JSON, "density" in a
// --check line and "density types" on the page. Only jsonName is matched when a rule is looked up
// by name.
struct RuleRow {
    ProfileRule rule;
    const char* jsonName;
    const char* word;
    const char* label;  // the page's, which names the rule alone
};

constexpr std::array<RuleRow, profileRuleCount> ruleRows = {{
    {ProfileRule::cylinders, "cylinders", "cylinders", "cylinders"},
    {ProfileRule::heads, "heads", "heads", "heads"},
    {ProfileRule::tracks, "tracks", "tracks", "tracks"},
    {ProfileRule::encoders, "encoders", "encoder", "encoder"},
    {ProfileRule::platforms, "platforms", "platform", "platforms"},
    {ProfileRule::densities, "densities", "density", "density types"},
    {ProfileRule::trackStates, "track_states", "track state", "track states"},
    {ProfileRule::fuzzyElements, "fuzzy_elements", "fuzzy elements", "fuzzy elements"},
    {ProfileRule::requiredRecords, "required_records", "no", "required records"},
    {ProfileRule::unknownRecords, "unknown_records", "records of unknown kinds", "records of unknown kinds"},
    {ProfileRule::verdicts, "verdicts", "verdict", "verdict"},
    {ProfileRule::zeroPadding, "zero_padding", "zero padding", "zero padding"},
    {ProfileRule::fileSize, "file_size", "file size", "file size"},
}};
// A forgotten row fails here too: the array keeps its 13 places, the last is zero-filled, and its
// rule reads as 0 where 12 is expected.
static_assert(inEnumOrder(ruleRows, [](const RuleRow& row) { return row.rule; }));

struct OutcomeRow {
    ProfileOutcome outcome;
    const char* jsonName;
    const char* word;
};

// The size is written out, and the check below walks rows, not enumerators, so a new outcome needs
// both a row and a larger size.
constexpr std::array<OutcomeRow, 4> outcomeRows = {{
    {ProfileOutcome::none, "none", "no profile"},
    {ProfileOutcome::passed, "passed", "passed"},
    {ProfileOutcome::broken, "broken", "broken"},
    {ProfileOutcome::notJudged, "not_judged", "not judged"},
}};
static_assert(inEnumOrder(outcomeRows, [](const OutcomeRow& row) { return row.outcome; }));

struct StateRow {
    ProfileTrackState state;
    const char* name;
};

constexpr std::array<StateRow, profileTrackStateCount> stateRows = {{
    {ProfileTrackState::unformatted, "unformatted"},
    {ProfileTrackState::noise, "noise"},
    {ProfileTrackState::missing, "missing"},
    {ProfileTrackState::fuzzy, "fuzzy"},
    {ProfileTrackState::protection, "protection"},
}};
static_assert(inEnumOrder(stateRows, [](const StateRow& row) { return row.state; }));

}  // namespace

const char* jsonNameOf(ProfileRule rule)
{
    return ruleRows[static_cast<std::size_t>(rule)].jsonName;
}

const char* wordOf(ProfileRule rule)
{
    return ruleRows[static_cast<std::size_t>(rule)].word;
}

const char* labelOf(ProfileRule rule)
{
    return ruleRows[static_cast<std::size_t>(rule)].label;
}

const char* jsonNameOf(ProfileOutcome outcome)
{
    return outcomeRows[static_cast<std::size_t>(outcome)].jsonName;
}

const char* wordOf(ProfileOutcome outcome)
{
    return outcomeRows[static_cast<std::size_t>(outcome)].word;
}

std::optional<ProfileRule> profileRuleNamed(std::string_view jsonName)
{
    // The comparison is of contents, exact and case-sensitive: "track_states" finds its rule,
    // "track state" does not.
    for (const RuleRow& row : ruleRows)
        if (jsonName == row.jsonName)
            return row.rule;
    return std::nullopt;
}

// Gives the same string that profileTrackStateNamed matches, so a state written out reads back as
// itself.
const char* nameOf(ProfileTrackState state)
{
    return stateRows[static_cast<std::size_t>(state)].name;
}

std::optional<ProfileTrackState> profileTrackStateNamed(std::string_view name)
{
    for (const StateRow& row : stateRows)
        if (name == row.name)
            return row.state;
    return std::nullopt;
}

}  // namespace disklens
