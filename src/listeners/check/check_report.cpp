#include "listeners/check/check_report.h"

#include "common/format.h"
#include "common/printable.h"
#include "listeners/json/json_text.h"
#include "listeners/model/verdict.h"

#include <string>

namespace disklens {
namespace {

// "1 track", "2 tracks"
void writeCount(Output& out, std::uint64_t count, const char* noun)
{
    print<"%u %s%s">(out, count, noun, count == 1 ? "" : "s");
}

void writeFindingsJson(Output& out, const char* name, const char* field, const std::vector<Finding>& findings)
{
    print<",\"%s\":[">(out, name);
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const Finding& finding = findings[index];
        print<"%s{\"%s\":\"%s\",\"message\":">(out, index == 0 ? "" : ",", field, findingKindOf(finding.kind).jsonName);
        writeJsonBytes(out, finding.words);
        print<",\"count\":%u,\"tracks\":[">(out, finding.count);
        for (std::size_t track = 0; track < finding.tracks.size(); ++track)
            print<"%s{\"cyl\":%u,\"head\":%u}">(out, track == 0 ? "" : ",", finding.tracks[track].cylinder,
                                                finding.tracks[track].head);
        print<"]}">(out);
    }
    print<"]">(out);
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
        if (verdict.problemCount != 0) {
            writeCount(out, verdict.problemCount, "problem");
            print<"; first at %u: %s">(out, verdict.problems.front().position,
                                       std::string_view(verdict.problems.front().words));
        }
        for (std::size_t index = 0; index < verdict.damage.size(); ++index)
            print<"%s%s">(out, index == 0 && verdict.problemCount == 0 ? "" : "; ",
                          std::string_view(verdict.damage[index].words));
        break;
    case Verdict::unreadable:
        print<"%s">(out, std::string_view(verdict.reason));
        break;
    }
    print<")">(out);
    if (verdict.digests)
        print<" content_digest=%s sha256=%s">(out, std::string_view(sha256Hex(verdict.digests->content)),
                                              std::string_view(sha256Hex(verdict.digests->file)));
    print<"\n">(out);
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
    if (verdict.digests)
        print<",\"content_digest\":\"%s\",\"sha256\":\"%s\"">(out,
                                                              std::string_view(sha256Hex(verdict.digests->content)),
                                                              std::string_view(sha256Hex(verdict.digests->file)));
    if (verdict.verdict == Verdict::unreadable) {
        print<",\"reason\":">(out);
        writeJsonBytes(out, verdict.reason);
    }
    print<",\"geometry\":{\"cylinders\":%u,\"heads\":%u,\"tracks\":%u,\"blocks\":%u}">(
        out, verdict.geometry.cylinders, verdict.geometry.heads, verdict.geometry.tracks, verdict.geometry.blocks);
    print<",\"counts\":{\"records\":%u,\"data_blocks\":%u,\"problems\":%u,\"alarms\":%u}">(
        out, verdict.records, verdict.dataBlocks, verdict.problemCount, verdict.alarms);
    writeFindingsJson(out, "damage", "rule", verdict.damage);
    writeFindingsJson(out, "notes", "note", verdict.notes);
    print<",\"problems\":[">(out);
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
