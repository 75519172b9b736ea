/*
 * Turns the JSON text of an acceptance profile into a Profile, or into one line that says where
 * the first fault stands and what it is. readProfile parses the text and hands the root to
 * profileOf, which walks the members and sends each rule through takeRule to the reader for its
 * shape: a range, a count, a list of codes, a list of names or a flag. The path of a value grows
 * on the way down, so that a fault can name its exact place. Faults travel as a thrown
 * ProfileFault, and the readers return only good values.
 */
#include "readers/profile_reader.h"

#include "common/format.h"
#include "common/profile_words.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "readers/json_reader.h"

#include <cstring>
#include <functional>

namespace disklens {
namespace {

// Thrown no further than readProfile: the first fault in the file, where it stands.
struct ProfileFault {
    // Path of the value at fault, such as "rules.encoders[2]".
    std::string where;
    std::string why;
};

// Never returns, so a caller may dereference an optional straight after the test that calls this.
[[noreturn]] void fault(std::string_view where, std::string why)
{
    // The path is copied because it is often a temporary string of a caller, gone once the stack
    // unwinds.
    throw ProfileFault{std::string(where), std::move(why)};
}

std::uint64_t wholeNumber(const JsonValue& value, std::string_view where)
{
    const std::optional<std::uint64_t> number = value.unsignedInteger();
    if (!number)
        fault(where, "a whole number from 0 on is expected");
    return *number;
}

bool truth(const JsonValue& value, std::string_view where)
{
    const std::optional<bool> flag = value.boolean();
    if (!flag)
        fault(where, "true or false is expected");
    return *flag;
}

// Calls `take` for each member of an object, with where its value lies.
void eachMember(const JsonValue& value, std::string_view where,
                const std::function<void(std::string_view name, const JsonValue&, const std::string&)>& take)
{
    if (!value.isObject())
        fault(where, "an object is expected");
    const std::vector<JsonValue> members = value.elements();
    // An object's elements are its names and values in turn, so the index moves by two. An empty
    // object calls `take` not once.
    for (std::size_t index = 0; index + 1 < members.size(); index += 2) {
        const std::string_view name = *members[index].string();
        take(name, members[index + 1], std::string(where) + "." + std::string(name));
    }
}

std::vector<JsonValue> listOf(const JsonValue& value, std::string_view where)
{
    if (!value.isArray())
        fault(where, "a list is expected");
    return value.elements();
}

[[noreturn]] void unknownName(std::string_view where, std::string_view name)
{
    fault(where, "unknown name \"" + std::string(name) + "\"");
}

RangeRule rangeRule(const JsonValue& value, const std::string& where)
{
    RangeRule rule;
    eachMember(value, where, [&](std::string_view name, const JsonValue& member, const std::string& memberWhere) {
        // Picks the field by name and keeps its address, with null standing for a name that is no
        // bound of a range.
        std::optional<std::uint64_t>* field = name == "first"  ? &rule.first
                                              : name == "last" ? &rule.last
                                              : name == "min"  ? &rule.min
                                              : name == "max"  ? &rule.max
                                                               : nullptr;
        if (field == nullptr)
            unknownName(where, name);
        *field = wholeNumber(member, memberWhere);
    });
    // Tested after the walk, since the members may come in any order. Equal bounds pass, and a
    // bound given alone has nothing to be compared with.
    if (rule.first && rule.last && *rule.first > *rule.last)
        fault(where, std::to_string(*rule.first) + " as first is above " + std::to_string(*rule.last) + " as last");
    // With min 80 and max 79 under cylinders the fault reads "rules.cylinders: min 80 is above max
    // 79".
    if (rule.min && rule.max && *rule.min > *rule.max)
        fault(where, "min " + std::to_string(*rule.min) + " is above max " + std::to_string(*rule.max));
    return rule;
}

CountRule countRule(const JsonValue& value, const std::string& where)
{
    CountRule rule;
    eachMember(value, where, [&](std::string_view name, const JsonValue& member, const std::string& memberWhere) {
        // Other names are refused first, so the choice below can take whatever is not "min" as
        // "max".
        if (name != "min" && name != "max")
            unknownName(where, name);
        (name == "min" ? rule.min : rule.max) = wholeNumber(member, memberWhere);
    });
    if (rule.min && rule.max && *rule.min > *rule.max)
        fault(where, "min " + std::to_string(*rule.min) + " is above max " + std::to_string(*rule.max));
    return rule;
}

// A code named by its label, or given as a number for a code this version has no label for.
std::uint32_t codeOf(const JsonValue& value, const std::string& where, const char* (*labelOf)(std::uint32_t))
{
    // A number is taken as it stands, without asking whether a label exists for it. Only its width
    // is tested, before the cast that would cut it.
    if (const std::optional<std::uint64_t> number = value.unsignedInteger()) {
        if (*number > UINT32_MAX)
            fault(where, "a code of 32 bits is expected");
        return static_cast<std::uint32_t>(*number);
    }
    const std::optional<std::string_view> label = value.string();
    if (!label)
        fault(where, "a label or a number is expected");
    // Finds the code by trying the label of each code from 0 to 255; the lowest code that matches
    // wins. Null, empty and "Unknown" labels are passed over, so that a profile cannot name a code
    // by the word used for codes without a label.
    for (std::uint32_t code = 0; code < 256; ++code) {
        const char* known = labelOf(code);
        if (known != nullptr && *known != '\0' && std::strcmp(known, "Unknown") != 0 && *label == known)
            return code;
    }
    fault(where, "unknown label \"" + std::string(*label) + "\"");
}

const char* platformLabel(std::uint32_t code)
{
    return platformLabelOf(code).label;
}

// Null for a density that is not known, which codeOf passes over in its search.
const char* densityLabel(std::uint32_t code)
{
    return densityTypeOf(code).known ? densityTypeOf(code).label : nullptr;
}

// Keeps the order and any duplicates of the list; an empty list gives no codes. Each item's index
// is added to the path, as in "rules.platforms[0]".
std::vector<std::uint32_t> codesOf(const JsonValue& value, const std::string& where,
                                   const char* (*labelOf)(std::uint32_t))
{
    std::vector<std::uint32_t> codes;
    const std::vector<JsonValue> items = listOf(value, where);
    for (std::size_t index = 0; index < items.size(); ++index)
        codes.push_back(codeOf(items[index], where + "[" + std::to_string(index) + "]", labelOf));
    return codes;
}

DensityRule densityRule(const JsonValue& value, const std::string& where)
{
    DensityRule rule;
    eachMember(value, where, [&](std::string_view name, const JsonValue& member, const std::string& memberWhere) {
        if (name == "allowed") {
            rule.allowed = codesOf(member, memberWhere, densityLabel);
            // Noted apart from the list, so that an empty "allowed" can be told from one that is
            // not there.
            rule.allowedGiven = true;
        } else if (name == "forbidden") {
            rule.forbidden = codesOf(member, memberWhere, densityLabel);
        } else if (name == "outside_range") {
            rule.outsideRange = truth(member, memberWhere);
        } else {
            unknownName(where, name);
        }
    });
    return rule;
}

// Reads a list of names through `named`, which gives nothing for a name it does not know. Callers
// write out Value, because it cannot be deduced from a plain function passed as a std::function.
template <typename Value>
std::vector<Value> namedList(const JsonValue& value, const std::string& where,
                             const std::function<std::optional<Value>(std::string_view)>& named)
{
    std::vector<Value> values;
    const std::vector<JsonValue> items = listOf(value, where);
    for (std::size_t index = 0; index < items.size(); ++index) {
        const std::string itemWhere = where + "[" + std::to_string(index) + "]";
        const std::optional<std::string_view> name = items[index].string();
        if (!name)
            fault(itemWhere, "a name is expected");
        const std::optional<Value> found = named(*name);
        if (!found)
            unknownName(itemWhere, *name);
        values.push_back(*found);
    }
    return values;
}

// Both accepted names have four characters, so the four indexes below stay inside the view, and
// the fifth place closes the name with a zero.
std::optional<RecordName> requirableRecordNamed(std::string_view name)
{
    if (name == "CTEI" || name == "CTEX")
        return RecordName{name[0], name[1], name[2], name[3], '\0'};
    return std::nullopt;
}

void takeRule(Profile& profile, ProfileRule rule, const JsonValue& value, const std::string& where)
{
    // There is no default case, so a compiler that checks switches over enums can point at a new
    // ProfileRule that has no reader here.
    switch (rule) {
    case ProfileRule::cylinders:
        profile.cylinders = rangeRule(value, where);
        break;
    case ProfileRule::heads:
        profile.heads = rangeRule(value, where);
        break;
    case ProfileRule::tracks:
        profile.tracks = countRule(value, where);
        break;
    case ProfileRule::fileSize:
        profile.fileSize = countRule(value, where);
        break;
    case ProfileRule::encoders:
        profile.encoders = codesOf(value, where, encoderLabelOf);
        break;
    case ProfileRule::platforms:
        profile.platforms = codesOf(value, where, platformLabel);
        break;
    case ProfileRule::densities:
        profile.densities = densityRule(value, where);
        break;
    case ProfileRule::trackStates:
        profile.trackStates = namedList<ProfileTrackState>(value, where, profileTrackStateNamed);
        break;
    case ProfileRule::fuzzyElements:
        profile.fuzzyElements = truth(value, where);
        break;
    case ProfileRule::requiredRecords:
        profile.requiredRecords = namedList<RecordName>(value, where, requirableRecordNamed);
        break;
    case ProfileRule::unknownRecords:
        profile.unknownRecords = truth(value, where);
        break;
    case ProfileRule::verdicts:
        profile.verdicts = namedList<Verdict>(value, where, verdictNamed);
        break;
    case ProfileRule::zeroPadding:
        profile.zeroPadding = truth(value, where);
        break;
    }
}

Profile profileOf(const JsonValue& root)
{
    Profile profile;
    bool versioned = false, named = false;
    // The path made by eachMember is left unnamed and unused: faults at this level give the bare
    // member name, and the rules start afresh at "rules". Members are judged in the order of the
    // file, so a fault in rules that stand before "profile_version" is reported before a wrong
    // version.
    eachMember(root, "the profile", [&](std::string_view name, const JsonValue& value, const std::string&) {
        if (name == "profile_version") {
            const std::uint64_t version = wholeNumber(value, name);
            if (version != profileVersion)
                fault(name, "version " + std::to_string(version) + " is not one this release reads (" +
                                std::to_string(profileVersion) + ")");
            versioned = true;
        } else if (name == "name") {
            const std::optional<std::string_view> text = value.string();
            if (!text)
                fault(name, "a text is expected");
            profile.name = *text;
            named = true;
        } else if (name == "rules") {
            eachMember(value, "rules",
                       [&](std::string_view rule, const JsonValue& member, const std::string& memberWhere) {
                           const std::optional<ProfileRule> known = profileRuleNamed(rule);
                           if (!known)
                               fault(memberWhere, "unknown rule");
                           takeRule(profile, *known, member, memberWhere);
                       });
        } else {
            unknownName("the profile", name);
        }
    });
    // Only the version and the name are required, and they can be missed only once all members are
    // seen. A profile without "rules" is accepted and keeps the defaults of Profile.
    if (!versioned)
        fault("the profile", "it has no \"profile_version\"");
    if (!named)
        fault("the profile", "it has no \"name\"");
    return profile;
}

}  // namespace

std::variant<Profile, std::string> readProfile(std::string_view text)
{
    const JsonDocument document(text, {.depth = 8, .bytes = largestProfile});
    if (!document.ok())
        return "not JSON: " + document.error();
    // Only ProfileFault is turned into text; other exceptions, such as a failed allocation, pass
    // on to the caller.
    try {
        return profileOf(document.root());
    } catch (const ProfileFault& fault) {
        // Here `fault` is the caught object, which hides the function of that name.
        return fault.where + ": " + fault.why;
    }
}

}  // namespace disklens
