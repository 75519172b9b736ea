// The run's options, set from the command line before the first record is read.
#pragma once

namespace disklens {

struct RunOptions {
    bool dumpData = false;    // -d: DATA records and their blocks
    bool dumpImages = false;  // -i: IMGE records
    bool skipNoise = false;   // -n: no detail for noise tracks and empty blocks
    // After a record id that begins with a zero byte, where the listing ends,
    // look through the rest of a file of known size for bytes it never reached.
    bool lookPastTheEnd = false;
    // Checksum the records of kinds not decoded, which the listing steps over unread.
    bool checksumEveryRecord = false;
};

}  // namespace disklens
