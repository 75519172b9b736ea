/*
 * Compares a body's byte count with the expected one and lists any mismatch, the actual size
 * first.
 */
#include "common/listing.h"

namespace disklens {

bool hasBodySize(Listing& listing, BodyWords words, const char* kind, std::size_t expected)
{
    if (words.size() == expected)
        return true;
    print(listing, "*** invalid %s record size %d %d***\n", kind, static_cast<int>(words.size()),
          static_cast<int>(expected));
    return false;
}

}  // namespace disklens
