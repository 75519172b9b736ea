// The words of a comparison: each difference as the text report gives it,
// and the names the JSON report gives kinds and images (a stream's is the
// JSON listing's).
#pragma once

#include "content/content_comparison.h"
#include "model/verdict.h"

#include <string>

namespace disklens {

// "density 2 (Auto) against 1 (Noise)", "block 3: data element 1 (Data), byte 17: 4e against 4f"
std::string differenceWords(const Difference& difference);
// "the image description differs in Stamp, UserId", "another number of track extensions: 2 against 1"
std::string metadataWords(const MetadataDifference& difference);
// "records in another order"
const char* layoutWords(LayoutDifference difference);
// What makes a damaged image damaged, as --check words it: its problems, the first of them, and the rules it breaks.
std::string damageWords(const ImageVerdict& verdict);

const char* jsonNameOf(DifferenceKind kind);
const char* jsonNameOf(LayoutDifference difference);
const char* jsonNameOf(Images images);  // "first", "second", "both"

}  // namespace disklens
