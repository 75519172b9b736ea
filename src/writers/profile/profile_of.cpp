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
    if (label != nullptr && *label != '\0' && std::strcmp(label, "Unknown") != 0)
        writeJsonPath(out, label);
    else
        print<"%u">(out, code);
}

void writeRange(Output& out, const char* rule, std::uint64_t first, std::uint64_t last)
{
    print<"    \"%s\": {\"first\": %u, \"last\": %u},\n">(out, rule, first, last);
}

void writeDensities(Output& out, const DiskFacts& disk)
{
    std::set<std::uint32_t> densities;
    for (const TrackFacts& track : disk.tracks)
        if (track.state != TrackState::missing)
            densities.insert(track.fields.DensType);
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

void writeTrackStates(Output& out, const DiskFacts& disk)
{
    std::set<ProfileTrackState> states;
    for (const TrackFacts& track : disk.tracks)
        if (!track.outsideRange && disk.declared)
            if (const std::optional<ProfileTrackState> state = profileStateOf(track))
                states.insert(*state);
    print<"    \"track_states\": [">(out);
    const char* separator = "";
    for (const ProfileTrackState state : states) {
        print<"%s\"%s\"">(out, separator, nameOf(state));
        separator = ", ";
    }
    print<"],\n">(out);
}

bool hasNote(const DiskFacts& disk, FindingKind kind)
{
    const std::vector<Finding>& notes = disk.verdict.notes;
    return std::any_of(notes.begin(), notes.end(), [&](const Finding& note) { return note.kind == kind; });
}

void writeRecords(Output& out, const DiskFacts& disk)
{
    print<"    \"required_records\": [%s%s%s],\n">(
        out, disk.extensionInfoRecords != 0 ? "\"CTEI\"" : "",
        disk.extensionInfoRecords != 0 && disk.extensionTrackRecords != 0 ? ", " : "",
        disk.extensionTrackRecords != 0 ? "\"CTEX\"" : "");
    print<"    \"unknown_records\": %s,\n">(out, hasNote(disk, FindingKind::unknownRecordKinds) ? "true" : "false");
}

}  // namespace

void writeProfileOf(Output& out, const DiskFacts& disk, std::string_view name)
{
    print<"{\n  \"profile_version\": %u,\n  \"name\": ">(out, profileVersion);
    writeJsonPath(out, name);
    print<",\n  \"rules\": {\n">(out);
    if (const std::optional<JudgedRange> range = judgedRangeOf(disk)) {
        writeRange(out, "cylinders", range->firstCylinder, range->lastCylinder);
        writeRange(out, "heads", range->firstHead, range->lastHead);
    }
    if (disk.infoRead) {
        print<"    \"encoders\": [">(out);
        writeCode(out, encoderLabelOf(disk.info.Encoder), disk.info.Encoder);
        print<"],\n    \"platforms\": [">(out);
        const char* separator = "";
        for (const std::uint32_t platform : disk.info.Platform) {
            if (platform == 0)
                continue;
            writeText(out, separator);
            writeCode(out, platformLabelOf(platform).label, platform);
            separator = ", ";
        }
        print<"],\n">(out);
    }
    writeDensities(out, disk);
    writeTrackStates(out, disk);
    const bool fuzzy = std::any_of(disk.tracks.begin(), disk.tracks.end(), [](const TrackFacts& track) {
        return track.state != TrackState::missing && (track.fuzzyFlag || track.fuzzyElements != 0);
    });
    print<"    \"fuzzy_elements\": %s,\n">(out, fuzzy ? "true" : "false");
    writeRecords(out, disk);
    print<"    \"zero_padding\": %s,\n">(out, hasNote(disk, FindingKind::zeroPadding) ? "true" : "false");
    print<"    \"verdicts\": [\"%s\", \"%s\"]\n  }\n}\n">(out, jsonNameOf(Verdict::ok), jsonNameOf(Verdict::notes));
}

}  // namespace disklens
