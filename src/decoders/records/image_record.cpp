/*
 * Turns a track record into the state its data block needs, then into a report to the listener.
 * Pairing and block count come first, under the record's DataID.
 */
#include "decoders/records/records.h"

namespace disklens {

void decodeImage(Run& run, HostOrderBody hostBody)
{
    const auto image = bodyAs<ImageRecord>(hostBody);

    // Stored before -n can hide the track: its DATA block still needs the count and the track.
    const std::optional<TrackId> keyTakenFrom = run.state.pairing.give(image.DataID, TrackId{image.Cyl, image.Head});
    // A larger key never indexes blockCounts: it is reported, and its count kept only when every
    // key is counted. The track itself still goes on below.
    if (image.DataID <= maxDataKey) {
        run.state.blockCounts[image.DataID] = image.BlockCnt;
    } else {
        if (run.options.everyKeyCounted)
            run.state.largeKeyCounts[image.DataID] = image.BlockCnt;
        Problem problem{ProblemKind::keyTooLarge, run.recordStart};
        problem.index = image.DataID;
        problem.expected = maxDataKey;
        reportProblem(run, problem);
    }

    if (run.options.skipNoise && image.DensType == noiseDensity)
        return;
    run.listener.track({image, image.Size != 0, densityTypeOf(image.DensType).label, signalLabelOf(image.SigType),
                        (image.Flag & fuzzyTrackFlag) != 0, keyTakenFrom});
}

}  // namespace disklens
