// An acceptance profile: what a collection's images should be (their
// geometry, encoder, platforms, density types, track states, records,
// verdict and size), and what an image was found to break of it. Facts
// only: the words and JSON names are the vocabulary's (common/profile_words.h).
#pragma once

#include "common/listener.h"
#include "common/verdict_facts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace disklens {

// The rules in the order a report names them; each is optional in a profile.
enum class ProfileRule {
    cylinders,
    heads,
    tracks,
    encoders,
    platforms,
    densities,
    trackStates,
    fuzzyElements,
    requiredRecords,
    unknownRecords,
    verdicts,
    zeroPadding,
    fileSize,
};
inline constexpr std::size_t profileRuleCount = 13;

// A cylinder or head range: `first` and `last` exact, `min` and `max` the
// bounds the declared range must lie within. Any of them may be left out.
struct RangeRule {
    std::optional<std::uint64_t> first, last, min, max;
};

// A count (tracks, bytes): at least `min`, at most `max`.
struct CountRule {
    std::optional<std::uint64_t> min, max;
};

struct DensityRule {
    std::vector<std::uint32_t> allowed;    // empty: any but the forbidden
    std::vector<std::uint32_t> forbidden;  // density type codes
    bool allowedGiven = false;
    bool outsideRange = false;  // judge the tracks outside the declared range too
};

// The states a track inside the declared range may be in besides intact.
enum class ProfileTrackState { unformatted, noise, missing, fuzzy, protection };
inline constexpr std::size_t profileTrackStateCount = 5;

struct Profile {
    std::string name;
    std::optional<RangeRule> cylinders, heads;
    std::optional<CountRule> tracks, fileSize;
    std::optional<std::vector<std::uint32_t>> encoders;   // encoder type codes
    std::optional<std::vector<std::uint32_t>> platforms;  // platform codes; every one the image names must be here
    std::optional<DensityRule> densities;
    std::optional<std::vector<ProfileTrackState>> trackStates;
    std::optional<bool> fuzzyElements;  // false: none may have fuzzy elements
    std::vector<RecordName> requiredRecords;
    std::optional<bool> unknownRecords;  // false: no record of a kind this version does not decode
    std::optional<std::vector<Verdict>> verdicts;
    std::optional<bool> zeroPadding;  // false: no zero bytes after the last record
};

// What the rules read of an image: made from the disk model for --check, or
// read back from a saved report's profile_facts for --report, so that one
// judgement serves both.
struct ProfiledTrack {
    TrackId id{};
    std::uint32_t density = 0;
    Shade shade = Shade::intact;
    bool recorded = true;       // false: a track of the declared range that has no record
    bool outsideRange = false;  // INFO declares a range, and the track lies outside it
    bool fuzzy = false;         // it holds fuzzy elements or has the fuzzy flag
};

// Tracks that follow one another run on to the next head of the range, then
// to the next cylinder's first head: how a saved report lists them in runs.
inline TrackId nextTrack(const TrackId& track, std::uint64_t firstHead, std::uint64_t lastHead)
{
    if (track.head < lastHead)
        return {track.cylinder, track.head + 1};
    return {track.cylinder + 1, static_cast<std::uint32_t>(firstHead)};
}

struct ProfileFacts {
    bool isImage = false;  // a file that is no image is not judged
    // The range INFO declares, or else the one the recorded tracks span.
    std::optional<std::array<std::uint64_t, 4>> range{};  // first and last cylinder, first and last head
    bool rangeDeclared = false;
    std::uint64_t tracks = 0;  // recorded
    bool infoRead = false;
    std::uint32_t encoder = 0;
    std::array<std::uint32_t, 4> platforms{};
    std::vector<ProfiledTrack> trackList{};
    std::uint64_t extensionInfoRecords = 0;
    std::uint64_t extensionTrackRecords = 0;
    bool unknownRecords = false;
    bool zeroPadding = false;
    Verdict verdict = Verdict::ok;
    std::optional<std::uint64_t> size{};
};

// One rule an image breaks, with what was found. Which fields are set
// depends on the rule: a range's first and last (cylinders, heads), a count
// (tracks, fileSize), a code (encoders, platforms, densities), a state, a
// record's kind or the verdict; and for rules on tracks, the tracks.
struct BrokenRule {
    ProfileRule rule;
    std::optional<std::uint64_t> first{}, last{};  // ranges: nothing when the image declares none
    std::uint64_t value = 0;                       // count, size, or code
    ProfileTrackState state = ProfileTrackState::unformatted;
    RecordName record{};
    Verdict verdict = Verdict::ok;
    std::vector<TrackId> tracks{};  // the first, at most tracksListed
    std::uint64_t trackCount = 0;
};

// How an image fared by a profile, in a tally and on the report page.
enum class ProfileOutcome : std::uint8_t { none, passed, broken, notJudged };

struct ProfileResult {
    const Profile* profile = nullptr;  // the profile it was judged by
    bool judged = false;               // an UNREADABLE file is not judged, never passed
    std::vector<BrokenRule> broken{};
    bool passed() const { return judged && broken.empty(); }
};

}  // namespace disklens
