// What a verdict must be, read from the record framing and a few body words
// alone (the IMGE records' cylinder, head, BlockCnt and DataID, the DATA
// records' DataID and the INFO records' ranges), without the tool's
// decoders; everything else the text listing's problem lines tell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vqdbuild {

enum class DamageRule {
    brokenFraming,       // a length below 12, or a record or data block past the end
    trailingBytes,       // bytes after the last record that are not all zero
    noInfo,              // no INFO record
    countedWithoutData,  // an IMGE record counts blocks, but its key gets no DATA record
    dataWithoutTrack,    // a DATA record whose key no pending IMGE record announced
    trackTwice,          // two IMGE records of one cylinder and head
    missingTrack,        // a track of INFO's range without an IMGE record
    repairedHeader,      // the first header matches its checksum only with one bit changed back
    corruptRecord,       // a record of a kind not decoded whose stored checksum differs
    joinedImages,        // a ZOLT record after any other record, or a second INFO record
};

// "rule 3 (an IMGE record counts blocks but its key gets no DATA record)".
std::string ruleWords(DamageRule rule);

struct RuleBreach {
    DamageRule rule;
    std::uint64_t position;  // of the record it concerns, or where the bytes start
};

struct RulesReading {
    // The first header is of a known kind with a length of at least 12, or
    // is one with a single bit changed, or its length leads to such a header.
    bool startsLikeImage = false;
    // More IMGE records than the tool judges (maxTrackRecords): UNREADABLE, whatever else holds.
    bool tooManyTracks = false;
    std::optional<RuleBreach> breach;  // the first rule broken
    // Not damage, but NOTES in place of OK.
    bool padding = false;       // zero bytes after the last record
    bool outsideRange = false;  // an IMGE record outside INFO's range
    bool noZolt = false;        // no ZOLT record: the copy may have lost its first bytes
    bool secondCtei = false;    // more than one CTEI record
    // An IMGE record's key past 255: the listing counts none of its blocks
    // (and says so on a line of its own), the tool reads them all.
    bool keyPastListing = false;
};

RulesReading readByRules(std::span<const std::uint8_t> image);

// Empty when `verdict` ("OK", "NOTES", "DAMAGED", "UNREADABLE") is the one the
// rules call for, given the image's text listing with -d -i; otherwise which
// rule disagrees and how.
std::string verdictByRulesProblem(std::span<const std::uint8_t> image, std::string_view listing,
                                  std::string_view verdict);

}  // namespace vqdbuild
