#include "listeners/check/check_report.h"

#include "common/format.h"
#include "common/printable.h"
#include "listeners/json/json_text.h"

#include <string>

namespace disklens {
namespace {

// "1 track", "2 tracks"
void writeCount(Output& out, std::uint64_t count, const char* noun)
{
    print<"%u %s%s">(out, count, noun, count == 1 ? "" : "s");
}

const char* jsonNameOf(NoteKind kind)
{
    switch (kind) {
    case NoteKind::fuzzyElements:
        return "fuzzy_elements";
    case NoteKind::protection:
        return "protection";
    case NoteKind::noiseTracks:
        return "noise_tracks";
    case NoteKind::loopingGaps:
        return "looping_gaps";
    case NoteKind::unknownRecordKinds:
        return "unknown_record_kinds";
    case NoteKind::unknownElementTypes:
        return "unknown_element_types";
    case NoteKind::unknownDensityTypes:
        return "unknown_density_types";
    case NoteKind::unknownEncoder:
        return "unknown_encoder";
    }
    return "unknown";
}

}  // namespace

void writeVerdictLine(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"%s %s (">(out, wordOf(verdict.verdict), std::string_view(printablePath(path)));
    switch (verdict.verdict) {
    case Verdict::ok:
        writeCount(out, verdict.geometry.cylinders, "cylinder");
        print<", ">(out);
        writeCount(out, verdict.geometry.heads, "head");
        print<", ">(out);
        writeCount(out, verdict.geometry.tracks, "track");
        print<", ">(out);
        writeCount(out, verdict.geometry.blocks, "block");
        break;
    case Verdict::notes:
        for (std::size_t index = 0; index < verdict.notes.size(); ++index)
            print<"%s%s">(out, index == 0 ? "" : "; ", std::string_view(verdict.notes[index].words));
        break;
    case Verdict::damaged:
        writeCount(out, verdict.problemCount, "problem");
        print<"; first at %u: %s">(out, verdict.problems.front().position,
                                   std::string_view(verdict.problems.front().words));
        break;
    case Verdict::unreadable:
        print<"%s">(out, std::string_view(verdict.reason));
        break;
    }
    print<")\n">(out);
}

void writeVerdictJson(Output& out, std::string_view path, const ImageVerdict& verdict)
{
    print<"{\"type\":\"verdict\",\"path\":">(out);
    const bool utf8 = writeJsonPath(out, path);
    print<",\"path_utf8\":%s,\"verdict\":\"%s\"">(out, utf8 ? "true" : "false", jsonNameOf(verdict.verdict));
    if (verdict.size)
        print<",\"size\":%u">(out, *verdict.size);
    else
        print<",\"size\":null">(out);
    if (verdict.verdict == Verdict::unreadable) {
        print<",\"reason\":">(out);
        writeJsonBytes(out, verdict.reason);
    }
    print<",\"geometry\":{\"cylinders\":%u,\"heads\":%u,\"tracks\":%u,\"blocks\":%u}">(
        out, verdict.geometry.cylinders, verdict.geometry.heads, verdict.geometry.tracks, verdict.geometry.blocks);
    print<",\"counts\":{\"records\":%u,\"data_blocks\":%u,\"problems\":%u,\"alarms\":%u},\"notes\":[">(
        out, verdict.records, verdict.dataBlocks, verdict.problemCount, verdict.alarms);
    for (std::size_t index = 0; index < verdict.notes.size(); ++index) {
        const Note& note = verdict.notes[index];
        print<"%s{\"note\":\"%s\",\"message\":">(out, index == 0 ? "" : ",", jsonNameOf(note.kind));
        writeJsonBytes(out, note.words);
        print<",\"tracks\":[">(out);
        for (std::size_t track = 0; track < note.tracks.size(); ++track) {
            print<"%s">(out, track == 0 ? "" : ",");
            writeJsonBytes(out, note.tracks[track]);
        }
        print<"]}">(out);
    }
    print<"],\"problems\":[">(out);
    for (std::size_t index = 0; index < verdict.problems.size(); ++index)
        print<"%s{%s}">(out, index == 0 ? "" : ",", std::string_view(verdict.problems[index].json).substr(1));
    print<"]}\n">(out);
}

void writeClosingLine(Output& out, const CheckTally& tally)
{
    print<"%u image%s checked: %u OK, %u NOTES, %u DAMAGED, %u UNREADABLE\n">(
        out, tally.images(), tally.images() == 1 ? "" : "s", tally.verdicts[0], tally.verdicts[1], tally.verdicts[2],
        tally.verdicts[3]);
}

void writeCheckSummaryJson(Output& out, const CheckTally& tally, bool strict, int status)
{
    print<"{\"type\":\"check_summary\",\"images\":%u,\"ok\":%u,\"notes\":%u,\"damaged\":%u,\"unreadable\":%u,"
          "\"strict\":%s,\"status\":%d}\n">(out, tally.images(), tally.verdicts[0], tally.verdicts[1],
                                            tally.verdicts[2], tally.verdicts[3], strict ? "true" : "false", status);
}

void writeProgress(Output& out, std::uint64_t done, std::uint64_t total, std::uint64_t bytes, const CheckTally& tally)
{
    const std::uint64_t tenths = bytes / 100000;
    print<"%u/%u images, %u.%u MB: %u OK, %u NOTES, %u DAMAGED, %u UNREADABLE">(
        out, done, total, tenths / 10, static_cast<unsigned>(tenths % 10), tally.verdicts[0], tally.verdicts[1],
        tally.verdicts[2], tally.verdicts[3]);
}

}  // namespace disklens
