// The run's options, set before the first record is read: what the listeners
// need (the listing's from the command line).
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
    // Stop reading as soon as the first header says the file is no image.
    bool onlyImages = false;
    // Each block descriptor converted to host order where it stands in its
    // block before its streams are read, as the listing shows them: a stream
    // that points into the descriptor area then reads the descriptors listed
    // so far in host order. Otherwise every stream reads the block's bytes as
    // the file stores them, on every host.
    bool descriptorsInPlace = false;
    // The blocks of a data key past the listing's largest (maxDataKey) read
    // with the count their IMGE record gave; the listing, which cannot store
    // that count, reads none of them.
    bool everyKeyCounted = false;
};

}  // namespace disklens
