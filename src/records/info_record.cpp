/*
 * Prints an INFO record and stores its encoder type in the listing's state for the descriptors
 * that follow. An encoder other than 1 or 2 gets one message in place of the fields.
 */
#include "records/records.h"

namespace disklens {

void decodeInfo(Listing& listing, BodyWords words)
{
    if (!hasBodySize(listing, words, "INFO", sizeof(InfoRecord)))
        return;
    const auto info = wordsAs<InfoRecord>(words);

    // Stored before it is tested: descriptors of an unknown encoder still take
    // the GapOfs/CType reading.
    listing.state.encoderType = info.Encoder;
    if (info.Encoder == 0 || info.Encoder > 2) {
        print(listing, "Unknown encoder type (%u)", info.Encoder);
        return;
    }

    print(listing, "   Type='%s' ", info.Type == 1 ? "Floppy Disk" : "Unknown");
    print(listing, "Encoder='%s (rev %u)' ", info.Encoder == 1 ? "ZOLT" : "HVL", info.EncoderRev);
    print(listing, "RelID=%u (rev %u) ", info.RelID, info.RelRev);
    print(listing, "Origin=%08x\n", info.Origin);
    print(listing, "   Cyl=%u-%u", info.MinCyl, info.MaxCyl);
    print(listing, " Head=%u-%u", info.MinHead, info.MaxHead);
    // Date and time are packed as decimal digits and taken apart by division and remainder. Parts
    // are printed without leading zeros: Time 90507123 gives 9, 905 % 100 = 5, 90507 % 100 = 7 and
    // 123, so "9:5:7:123".
    print(listing, " Stamp='%u/%u/%u %u:%u:%u:%u'", info.Date / 10000, info.Date / 100 % 100, info.Date % 100,
          info.Time / 10000000, info.Time / 100000 % 100, info.Time / 1000 % 100, info.Time % 1000);
    print(listing, "DiskNum=%u UserId=%u\n", info.DiskNum, info.UserId);
    print(listing, "   Platform=");
    for (const std::uint32_t platform : info.Platform)
        print(listing, "%s", labelOf(platformNames, platform));
    print(listing, "\n");
}

}  // namespace disklens
