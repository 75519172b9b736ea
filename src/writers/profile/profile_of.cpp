/*
 * Writes the facts of an image as a JSON profile, one rule after another. Each rule but the last
 * ends with its own comma and line break, so the verdicts rule, which ends without a comma and
 * closes the objects, has to stay last. Rules whose facts were not obtained, such as the ranges or
 * the encoder and platforms, are left out altogether.
 */
#include "writers/profile/profile_of.h"

#include "common/format.h"
#include "common/json_text.h"
#include "common/profile_words.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "model/profile_judgement.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace disklens {
namespace {

// A code by its label where this version has one, else by its number.
void writeCode(Output& out, const char* label, std::uint32_t code)
{
    // The label "Unknown" counts as no label, since it would not tell which code the image holds;
    // the number does.
    if (label != nullptr && *label != '\0' && std::strcmp(label, "Unknown") != 0)
        writeJsonPath(out, label);
    else
        print<"%u">(out, code);
}

void writeRange(Output& out, const char* rule, std::uint64_t first, std::uint64_t last)
{
    print<"    \"%s\": {\"first\": %u, \"last\": %u},\n">(out, rule, first, last);
}

void writeDensities(Output& out, const ProfileFacts& facts)
{
    // The set drops repeats and sorts by code, so tracks with codes 2, 0, 2 give 0 then 2,
    // whatever the track order. With no recorded track the list is empty.
    std::set<std::uint32_t> densities;
    for (const ProfiledTrack& track : facts.trackList)
        if (track.recorded)
            densities.insert(track.density);
    print<"    \"densities\": {\"allowed\": [">(out);
    const char* separator = "";
    for (const std::uint32_t density : densities) {
        writeText(out, separator);
        const DensityType type = densityTypeOf(density);
        writeCode(out, type.known ? type.label : nullptr, density);
        separator = ", ";
    }
    print<"], \"outside_range\": true},\n">(out);
}

void writeTrackStates(Output& out, const ProfileFacts& facts)
{
    std::set<ProfileTrackState> states;
    // Without a declared range no track counts and the list stays empty. A shade that has no
    // matching profile state adds nothing.
    for (const ProfiledTrack& track : facts.trackList)
        if (!track.outsideRange && facts.rangeDeclared)
            if (const std::optional<ProfileTrackState> state = profileStateOf(track.shade))
                states.insert(*state);
    print<"    \"track_states\": [">(out);
    const char* separator = "";
    for (const ProfileTrackState state : states) {
        print<"%s\"%s\"">(out, separator, nameOf(state));
        separator = ", ";
    }
    print<"],\n">(out);
}

void writeRecords(Output& out, const ProfileFacts& facts)
{
    // The comma is written only between two names, so one kind of record gives a list of one and
    // neither gives an empty list.
    const bool both = facts.extensionInfoRecords != 0 && facts.extensionTrackRecords != 0;
    print<"    \"required_records\": [%s%s%s],\n">(out, facts.extensionInfoRecords != 0 ? "\"CTEI\"" : "",
                                                   both ? ", " : "",
                                                   facts.extensionTrackRecords != 0 ? "\"CTEX\"" : "");
    print<"    \"unknown_records\": %s,\n">(out, facts.unknownRecords ? "true" : "false");
}

}  // namespace

void writeProfileOf(Output& out, const ProfileFacts& facts, std::string_view name)
{
    print<"{\n  \"profile_version\": %u,\n  \"name\": ">(out, profileVersion);
    writeJsonPath(out, name);
    print<",\n  \"rules\": {\n">(out);
    // The four numbers are the first and last cylinder, then the first and last head.
    if (facts.range) {
        writeRange(out, "cylinders", (*facts.range)[0], (*facts.range)[1]);
        writeRange(out, "heads", (*facts.range)[2], (*facts.range)[3]);
    }
    if (facts.infoRead) {
        print<"    \"encoders\": [">(out);
        writeCode(out, encoderLabelOf(facts.encoder), facts.encoder);
        print<"],\n    \"platforms\": [">(out);
        const char* separator = "";
        for (const std::uint32_t platform : facts.platforms) {
            // Skipping before the separator is written keeps the commas right: platforms 1, 0, 3
            // give two entries with one comma between them, and zeros alone give an empty list.
            if (platform == 0)
                continue;
            writeText(out, separator);
            writeCode(out, platformLabelOf(platform).label, platform);
            separator = ", ";
        }
        print<"],\n">(out);
    }
    writeDensities(out, facts);
    writeTrackStates(out, facts);
    // Only recorded tracks count here; with none, the answer is false.
    const bool fuzzy = std::any_of(facts.trackList.begin(), facts.trackList.end(),
                                   [](const ProfiledTrack& track) { return track.recorded && track.fuzzy; });
    print<"    \"fuzzy_elements\": %s,\n">(out, fuzzy ? "true" : "false");
    writeRecords(out, facts);
    print<"    \"zero_padding\": %s,\n">(out, facts.zeroPadding ? "true" : "false");
    // These two verdicts are fixed and do not depend on the facts.
    print<"    \"verdicts\": [\"%s\", \"%s\"]\n  }\n}\n">(out, jsonNameOf(Verdict::ok), jsonNameOf(Verdict::notes));
}

}  // namespace disklens
