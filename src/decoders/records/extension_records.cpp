/*
 * Hands each extension record to the run's listener as read; a track extension also gets the label
 * of its density type.
 */
#include "decoders/records/records.h"

namespace disklens {

void decodeExtensionInfo(Run& run, HostOrderBody hostBody)
{
    run.listener.extensionInfo(bodyAs<ExtensionInfoRecord>(hostBody));
}

void decodeExtensionTrack(Run& run, HostOrderBody hostBody)
{
    const auto extension = bodyAs<ExtensionTrackRecord>(hostBody);
    run.listener.extensionTrack({extension, densityTypeOf(extension.DensType).label});
}

}  // namespace disklens
