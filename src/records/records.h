// Decoders of the records that describe the image and its tracks: INFO, IMGE,
// CTEI and CTEX. Each gets a body of exactly its kind's size, in host order,
// after the record has been reported.
#pragma once

#include "common/common.h"
#include "common/vocabulary.h"

namespace disklens {

// Sets the run's encoder type.
void decodeInfo(Run& run, BodyWords words);
// Gives the track its data key, and records its block count under the key.
void decodeImage(Run& run, BodyWords words);
void decodeExtensionInfo(Run& run, BodyWords words);
void decodeExtensionTrack(Run& run, BodyWords words);

}  // namespace disklens
