// What an image breaks of an acceptance profile, as a --check line and a
// verdict object say it, and the profile's counts in the closing line and
// the check's summary.
#pragma once

#include "common/output.h"
#include "common/profile_facts.h"

#include <cstdint>
#include <span>
#include <string>

namespace disklens {

// What a broken rule asks for and what the image holds, in the words of a line and of the JSON alike.
struct RuleWords {
    std::string expected;
    std::string found;
};
RuleWords ruleWords(const Profile& profile, const BrokenRule& broken);

// "cylinders 0-83, expected 0-79"; "density Noise on track 12.0"; "no CTEX record": from the
// rule's words, so that a saved report's broken rules read as the line said them.
void writeBrokenRuleWords(Output& out, ProfileRule rule, const RuleWords& words, std::span<const TrackId> tracks,
                          std::uint64_t trackCount);

// " [profile: 2 rules broken: cylinders 0-83, expected 0-79; density Noise on track 12.0]", or
// " [profile: not judged]"; nothing for an image that passes.
void writeProfileWords(Output& out, const Profile& profile, const ProfileResult& result);

// ,"profile":{"name":...,"judged":...,"passed":...,"broken":[{"rule":...,"expected":...,"found":...,"tracks":[...]}]}
void writeProfileJson(Output& out, const Profile& profile, const ProfileResult& result);

// ,"profile_facts":{...}: what the rules read, for --report --profile to judge the saved report by.
void writeProfileFactsJson(Output& out, const ProfileFacts& facts);

struct ProfileTally {
    std::uint64_t passed = 0, broken = 0, notJudged = 0;
};

// "; profile NAME: 3 passed, 1 broken, 0 not judged"
void writeProfileTallyWords(Output& out, const Profile& profile, const ProfileTally& tally);
// ,"profile":{"name":...,"version":1,"passed":3,"broken":1,"not_judged":0}
void writeProfileTallyJson(Output& out, const Profile& profile, const ProfileTally& tally);

}  // namespace disklens
