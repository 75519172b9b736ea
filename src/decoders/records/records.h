// Decoders of the records that describe the image and its tracks: INFO, IMGE,
// CTEI and CTEX. Each gets a body of exactly its kind's size, in host order,
// after the record has been reported.
#pragma once

#include "common/common.h"
#include "common/vocabulary.h"

namespace disklens {

// Sets the run's encoder type.
void decodeInfo(Run& run, HostOrderBody hostBody);
// Gives the track its data key, and records its block count under the key.
void decodeImage(Run& run, HostOrderBody hostBody);
void decodeExtensionInfo(Run& run, HostOrderBody hostBody);
void decodeExtensionTrack(Run& run, HostOrderBody hostBody);

}  // namespace disklens
