/*
 * Turns each row from trackRows into one JSON line, printed piece by piece from the track's facts,
 * and ends with the verdict object. A row without a track stands for a run of missing tracks and
 * takes a shorter form.
 */
#include "writers/pictures/track_json.h"

#include "common/format.h"
#include "common/json_text.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "writers/check/check_report.h"
#include "writers/pictures/track_runs.h"

namespace disklens {
namespace {

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

void writeTrackState(Output& out, const TrackRow& row)
{
    print<"{\"type\":\"track_state\",\"cyl\":%u,\"head\":%u,\"state\":\"%s\"">(
        out, row.first.cylinder, row.first.head, row.track == nullptr ? "missing" : stateName(row.track->state));
    // A run has no facts to print, so its object closes here. The count goes out as unquoted text
    // because it can reach 2^64, one more than a 64-bit integer holds. With heads 0 and 1, a run
    // from cylinder 3 head 0 to cylinder 4 head 1 has count 4.
    if (row.track == nullptr) {
        print<",\"last_cyl\":%u,\"last_head\":%u,\"count\":%s}\n">(out, row.last.cylinder, row.last.head,
                                                                   std::string_view(trackCount(row)));
        return;
    }
    const TrackFacts& track = *row.track;
    print<",\"count\":1">(out);
    const TrackRecord& fields = track.fields;
    const BitCounts bits = track.bitCounts();
    print<",\"density\":%u,\"density_label\":\"%s\",\"density_known\":%s,\"protection\":%s,\"signal\":%u,"
          "\"signal_label\":\"%s\",\"size\":%u,\"bits\":%u,\"data_bits\":%u,\"gap_bits\":%u,\"start_bits\":%u,">(
        out, fields.DensType, densityTypeOf(fields.DensType).label, boolean(densityTypeOf(fields.DensType).known),
        boolean(track.protection()), fields.SigType, signalLabelOf(fields.SigType), fields.Size, bits.bits, bits.data,
        bits.gap, fields.StartBits);
    print<"\"block_count\":%u,\"blocks_read\":%u,\"blocks_unread\":%u,\"fuzzy_elements\":%u,\"fuzzy_flag\":%s,"
          "\"looping_gaps\":%u,\"described\":%u,\"outside_range\":%s">(
        out, fields.BlockCnt, track.blocksRead, track.unreadBlocks, track.fuzzyElements, boolean(track.fuzzyFlag),
        track.loopingGaps, track.described, boolean(track.outsideRange));
    // The reason is left out when the track has no trouble, so it brings its own leading comma and
    // the object stays valid either way.
    if (track.trouble) {
        print<",\"reason\":">(out);
        writeJsonBytes(out, troubleWords(*track.trouble));
    }
    print<"}\n">(out);
}

}  // namespace

void writeTrackStatesJson(Output& out, const DiskFacts& disk)
{
    for (const TrackRow& row : trackRows(disk))
        writeTrackState(out, row);
    writeVerdictJson(out, disk.path, disk.verdict);
}

}  // namespace disklens
