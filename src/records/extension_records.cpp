/*
 * Turns the bodies of the two extension records into typed records for the run's listener, the
 * track's with its density label.
 */
#include "records/records.h"

namespace disklens {

void decodeExtensionInfo(Run& run, BodyWords words)
{
    run.listener.extensionInfo(wordsAs<ExtensionInfoRecord>(words));
}

void decodeExtensionTrack(Run& run, BodyWords words)
{
    const auto extension = wordsAs<ExtensionTrackRecord>(words);
    run.listener.extensionTrack({extension, densityTypeOf(extension.DensType).label});
}

}  // namespace disklens
