#include "common/profile_words.h"

#include "common/table_order.h"

#include <array>

namespace disklens {
namespace {

struct RuleRow {
    ProfileRule rule;
    const char* jsonName;
    const char* word;
};

constexpr std::array<RuleRow, profileRuleCount> ruleRows = {{
    {ProfileRule::cylinders, "cylinders", "cylinders"},
    {ProfileRule::heads, "heads", "heads"},
    {ProfileRule::tracks, "tracks", "tracks"},
    {ProfileRule::encoders, "encoders", "encoder"},
    {ProfileRule::platforms, "platforms", "platform"},
    {ProfileRule::densities, "densities", "density"},
    {ProfileRule::trackStates, "track_states", "track state"},
    {ProfileRule::fuzzyElements, "fuzzy_elements", "fuzzy elements"},
    {ProfileRule::requiredRecords, "required_records", "no"},
    {ProfileRule::unknownRecords, "unknown_records", "records of unknown kinds"},
    {ProfileRule::verdicts, "verdicts", "verdict"},
    {ProfileRule::zeroPadding, "zero_padding", "zero padding"},
    {ProfileRule::fileSize, "file_size", "file size"},
}};
static_assert(inEnumOrder(ruleRows, [](const RuleRow& row) { return row.rule; }));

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

std::optional<ProfileRule> profileRuleNamed(std::string_view jsonName)
{
    for (const RuleRow& row : ruleRows)
        if (jsonName == row.jsonName)
            return row.rule;
    return std::nullopt;
}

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
