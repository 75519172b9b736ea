/*
 * Prints one image record into the listing and keeps its block count under its DataID for the DATA
 * block. A body that hasBodySize refuses stores nothing and prints none of its fields.
 */
#include "records/records.h"

namespace disklens {

void decodeImage(Listing& listing, BodyWords words)
{
    if (!hasBodySize(listing, words, "IMGE", sizeof(ImageRecord)))
        return;
    const auto image = wordsAs<ImageRecord>(words);

    // Stored before -n can hide the track: its DATA block still needs the count.
    if (image.DataID <= maxDataKey)
        listing.state.blockCounts[image.DataID] = image.BlockCnt;
    else
        print(listing, "*** cannot store block_cnt increase MAX_ID %d***\n", static_cast<int>(maxDataKey));

    constexpr std::uint32_t noiseDensity = 1;
    if (listing.options.skipNoise && image.DensType == noiseDensity)
        return;

    // Size 0 chooses the short form, which leaves out the bit counts, the start position and the
    // block count. Cylinder 5, head 0 is "Track=05.0" in the full form and "Track=5-0" in the
    // short one.
    const bool fullForm = image.Size != 0;
    if (fullForm) {
        print(listing, "   Track=%02u.%u Size=%u ", image.Cyl, image.Head, image.Size);
        print(listing, "Bits=%u (D=%u+G=%u) ", image.Bits, image.DataBits, image.GapBits);
        print(listing, "StartPos=%u StartBits=%u\n", image.StartPos, image.StartBits);
        print(listing, "   DataID=%u BlockCnt=%u ", image.DataID, image.BlockCnt);
    } else {
        print(listing, "   Track=%u-%u Size=%u ", image.Cyl, image.Head, image.Size);
        print(listing, "DataID=%u ", image.DataID);
    }
    print(listing, "DensType='%s' ", labelOf(densityNames, image.DensType));
    print(listing, "SigType=%s ", image.SigType == 1 ? "2us-cell" : "Invalid");
    if (fullForm)
        print(listing, "EncProc=%u ", image.EncProc);
    else
        print(listing, "EncdProc=%u ", image.EncProc);
    // Only the lowest bit marks the track fuzzy: Flag 3 prints "(Fuzzy)", Flag 2 does not.
    print(listing, "Flag=%X %s\n", image.Flag, (image.Flag & 1u) != 0 ? "(Fuzzy)" : "");
}

}  // namespace disklens
