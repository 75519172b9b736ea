#include "records/records.h"

namespace disklens {

void decodeExtensionInfo(Listing& listing, BodyWords words)
{
    if (!hasBodySize(listing, words, "CTEI", sizeof(ExtensionInfoRecord)))
        return;
    const auto extension = wordsAs<ExtensionInfoRecord>(words);
    print(listing, "   VQD_File_CRC= %08x Analyzer_rev=%u\n", extension.VQD_File_CRC, extension.Analyzer_rev);
}

void decodeExtensionTrack(Listing& listing, BodyWords words)
{
    if (!hasBodySize(listing, words, "CTEX", sizeof(ExtensionTrackRecord)))
        return;
    const auto extension = wordsAs<ExtensionTrackRecord>(words);
    print(listing, "   Track=%02u.%u ", extension.Track, extension.Side);
    print(listing, "DensType='%s' FormatId=%u Fix=%u TrkSize=%u\n", labelOf(densityNames, extension.DensType),
          extension.FormatId, extension.Fix, extension.TrkSize);
}

}  // namespace disklens
