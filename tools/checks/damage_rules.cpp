/*
 * Works out from an image's record framing and a few body words what its verdict must be, and
 * compares that with a verdict already given. RuleReader classifies the first header, takes the
 * framed records in file order, then judges what needs the whole file: the bytes after the last
 * record, keys still waiting for data and INFO's range. The findings gather in one RulesReading,
 * whose breach is the one lowest in the file, whatever the order of discovery.
 * verdictByRulesProblem adds the listing's problem lines and tests the outcomes by precedence:
 * UNREADABLE, then DAMAGED, then NOTES.
 */
#include "checks/damage_rules.h"

#include "checks/listing_checks.h"
#include "checks/record_frames.h"
#include "common/crc32.h"
#include "common/verdict_facts.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

namespace vqdbuild {
namespace {

// An INFO or IMGE body of another size is not decoded, so the fixed word offsets used in take stay
// inside the body.
constexpr std::uint64_t infoBodySize = 84;
constexpr std::uint64_t imageBodySize = 68;
// The tool looks at a damaged first header's body, or at the header its
// length leads to, only in what it reads ahead: 64 KiB.
constexpr std::uint64_t largestFirstBody = std::uint64_t{1} << 16;
// The largest key the listing counts blocks for.
constexpr std::uint32_t largestListedKey = 255;

using TrackKey = std::pair<std::uint32_t, std::uint32_t>;

// Both ends of each pair are inclusive.
struct Range {
    std::uint32_t minCyl, maxCyl, minHead, maxHead;

    bool operator==(const Range&) const = default;
    bool holds(const TrackKey& track) const
    {
        return track.first >= minCyl && track.first <= maxCyl && track.second >= minHead && track.second <= maxHead;
    }
    // True when the range holds more tracks than `count`; an inverted range holds none. Its
    // product can reach 2^64, but not once the cylinders alone are at most `count`.
    bool holdsMoreThan(std::uint64_t count) const
    {
        if (minCyl > maxCyl || minHead > maxHead)
            return false;
        // The 64-bit one widens the sum: cylinders 0 to 0xFFFFFFFF give 2^32, where 32 bits would
        // wrap to 0. Cylinders 0 to 79 with heads 0 to 1 make 80 * 2 = 160 tracks, more than a
        // count of 159 but not of 160.
        const std::uint64_t cylinders = maxCyl - minCyl + std::uint64_t{1};
        return cylinders > count || cylinders * (maxHead - minHead + std::uint64_t{1}) > count;
    }
};

// An IMGE record sets pending and a DATA record of the same key clears it. The entry stays in the
// map, so a second DATA record finds it no longer pending and breaks a rule.
struct PendingKey {
    bool pending = false;
    std::uint32_t blockCount = 0;
    std::uint64_t position = 0;  // of the IMGE record
};

// Serves one reading: its members accumulate over the records and are not reset. It holds a view,
// so the image's bytes must outlive it.
class RuleReader {
public:
    explicit RuleReader(std::span<const std::uint8_t> image) : image_(image) {}

    RulesReading read()
    {
        // Guards the branches below: repairable copies a whole header, and bigEndianWord reads the
        // length at byte 4.
        const bool headerRead = image_.size() >= headerSize && image_[0] != 0;
        if (imageHeaderAt(0)) {
            reading_.startsLikeImage = true;
        } else if (headerRead && repairable()) {
            reading_.startsLikeImage = true;
            breach(DamageRule::repairedHeader, 0);
        } else if (headerRead && bigEndianWord(image_, 4) >= headerSize &&
                   bigEndianWord(image_, 4) - headerSize <= largestFirstBody) {
            // No breach is recorded in this branch. A first record of an unknown kind still gets
            // its checksum compared in take.
            reading_.startsLikeImage = imageHeaderAt(bigEndianWord(image_, 4));
        }
        const RecordFraming framing = frameRecords(image_);
        for (const RecordFrame& record : framing.records)
            take(record);
        judgeEnd(framing);
        // A key still pending here met no DATA record up to the end of the file. Keys announced
        // again earlier were judged in take.
        for (const auto& [key, pending] : keys_)
            if (pending.pending && pending.blockCount != 0)
                breach(DamageRule::countedWithoutData, pending.position);
        reading_.noZolt = !zoltSeen_;
        reading_.secondCtei = cteiRecords_ > 1;
        judgeRange();
        return reading_;
    }

private:
    void breach(DamageRule rule, std::uint64_t position)
    {
        // The comparison is strict, so at equal positions the breach found first stays: a
        // repairedHeader at 0 is not replaced by a noInfo at 0.
        if (!reading_.breach || position < reading_.breach->position)
            reading_.breach = RuleBreach{rule, position};
    }

    // A header of a known kind, of a length of at least 12, at `offset`.
    bool imageHeaderAt(std::uint64_t offset) const
    {
        // The offset is compared with the size before the subtraction, which is unsigned: offset
        // 100 in a 40-byte image would otherwise wrap to a huge remainder.
        return offset <= image_.size() && image_.size() - offset >= headerSize && image_[offset] != 0 &&
               isKnownKind({reinterpret_cast<const char*>(image_.data() + offset), 4}) &&
               bigEndianWord(image_, offset + 4) >= headerSize;
    }

    // The checksum a record header stores, over the header with that field zero and the body.
    std::uint32_t recordChecksum(std::array<std::uint8_t, headerSize> header, std::uint64_t bodyStart,
                                 std::uint64_t bodySize) const
    {
        // The header came by value, so clearing its checksum field leaves the caller's copy
        // intact. The header's CRC then seeds that of the body.
        std::fill(header.begin() + 8, header.end(), 0);
        return disklens::crc32Update(image_.subspan(bodyStart, bodySize), disklens::crc32Update(header, 0));
    }

    // The first header, not of an image as it stands, is one with a single
    // bit of its id or length changed back: every candidate tried.
    bool repairable() const
    {
        std::array<std::uint8_t, headerSize> header{};
        std::copy_n(image_.begin(), headerSize, header.begin());
        // The 64 bits are the id and the length; the stored checksum in bytes 8 to 11 is not
        // varied. A length of 12 damaged to 8 comes back at bit 58: byte 7, mask 4, and 8 ^ 4 =
        // 12.
        for (std::size_t bit = 0; bit < 64; ++bit) {
            std::array<std::uint8_t, headerSize> candidate = header;
            candidate[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            const std::uint32_t length = bigEndianWord(candidate, 4);
            if (candidate[0] == 0 || !isKnownKind({reinterpret_cast<const char*>(candidate.data()), 4}) ||
                length < headerSize || length > image_.size() || length - headerSize > largestFirstBody)
                continue;
            // The tests above keep this body inside the image and its size from wrapping below
            // zero.
            if (recordChecksum(candidate, headerSize, length - headerSize) == bigEndianWord(header, 8))
                return true;
        }
        return false;
    }

    // Needs the records in file order, since a DATA record is matched against the IMGE records
    // before it.
    void take(const RecordFrame& record)
    {
        const std::uint64_t body = record.bodyStart();
        // Each image begins with one ZOLT record and has one INFO record.
        if ((record.name() == "ZOLT" && recordsTaken_ != 0) || (record.name() == "INFO" && infoSeen_))
            breach(DamageRule::joinedImages, record.start);
        ++recordsTaken_;
        zoltSeen_ = zoltSeen_ || record.name() == "ZOLT";
        cteiRecords_ += record.name() == "CTEI" ? 1 : 0;
        if (!isKnownKind(record.name())) {
            std::array<std::uint8_t, headerSize> header{};
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(record.start), headerSize, header.begin());
            if (recordChecksum(header, body, record.bodySize) != bigEndianWord(header, 8))
                breach(DamageRule::corruptRecord, record.start);
        }
        if (record.name() == "INFO") {
            // Set whatever the body's size, so an INFO record of another size is not reported as
            // absent; it just gives no range. With several decodable ones, the last sets the
            // range.
            infoSeen_ = true;
            if (record.bodySize == infoBodySize) {
                infoStart_ = record.start;
                range_ = Range{bigEndianWord(image_, body + 24), bigEndianWord(image_, body + 28),
                               bigEndianWord(image_, body + 32), bigEndianWord(image_, body + 36)};
            }
        } else if (record.name() == "IMGE" && record.bodySize == imageBodySize) {
            // The flag rises at record maxTrackRecords + 1; from then on the short circuit leaves
            // the counter alone.
            reading_.tooManyTracks = reading_.tooManyTracks || ++trackRecords_ > disklens::maxTrackRecords;
            const TrackKey track{bigEndianWord(image_, body), bigEndianWord(image_, body + 4)};
            if (!tracks_.insert(track).second)
                breach(DamageRule::trackTwice, record.start);
            const std::uint32_t blockCount = bigEndianWord(image_, body + 40);
            const std::uint32_t key = bigEndianWord(image_, body + 52);
            reading_.keyPastListing = reading_.keyPastListing || key > largestListedKey;
            PendingKey& pending = keys_[key];
            // Must come before the entry is overwritten. If an IMGE record at 100 counts 2 blocks
            // for key 7 and another at 180 announces key 7 with no DATA between, the breach is at
            // 100.
            if (pending.pending && pending.blockCount != 0)
                breach(DamageRule::countedWithoutData, pending.position);
            pending = {true, blockCount, record.start};
        } else if (record.hasBlock) {
            const std::uint32_t key = bigEndianWord(image_, body + 12);
            // Uses find, not the index operator, so an unannounced key gains no entry. The block
            // count is not consulted: data for a track that counts no blocks breaks no rule here.
            const auto pending = keys_.find(key);
            if (pending == keys_.end() || !pending->second.pending)
                breach(DamageRule::dataWithoutTrack, record.start);
            else
                pending->second.pending = false;
        }
    }

    void judgeEnd(const RecordFraming& framing)
    {
        // With the framing broken, what follows is not judged as trailing bytes or padding.
        if (framing.end == FrameEnd::badLength || framing.end == FrameEnd::pastEnd) {
            breach(DamageRule::brokenFraming, framing.endOffset);
            return;
        }
        for (std::uint64_t offset = framing.endOffset; offset < image_.size(); ++offset)
            if (image_[offset] != 0) {
                // The breach is placed where the tail starts, not at the nonzero byte: a tail from
                // 500 whose first nonzero byte is at 503 is reported at 500.
                breach(DamageRule::trailingBytes, framing.endOffset);
                return;
            }
        reading_.padding = framing.endOffset < image_.size();
    }

    void judgeRange()
    {
        if (!infoSeen_) {
            breach(DamageRule::noInfo, 0);
            return;
        }
        if (!range_)
            return;
        // The set holds each track once, so a repeated IMGE record cannot hide a missing one. For
        // cylinders 0 to 2 and heads 0 to 1, five of the six tracks plus track (7, 0) give inside
        // = 5 and outsideRange, and 6 > 5 reports a missing track.
        std::uint64_t inside = 0;
        for (const TrackKey& track : tracks_) {
            if (range_->holds(track))
                ++inside;
            else
                reading_.outsideRange = true;
        }
        // Comparing counts avoids walking the range, which damaged INFO words can make enormous.
        // The breach is placed at the INFO record, so it precedes those of later records.
        if (range_->holdsMoreThan(inside))
            breach(DamageRule::missingTrack, infoStart_);
    }

    std::span<const std::uint8_t> image_;
    RulesReading reading_;
    bool infoSeen_ = false;
    std::uint64_t recordsTaken_ = 0;
    std::uint64_t trackRecords_ = 0;
    std::uint64_t infoStart_ = 0;  // of the INFO record whose range counts
    std::optional<Range> range_;
    std::set<TrackKey> tracks_;
    std::map<std::uint32_t, PendingKey> keys_;
    bool zoltSeen_ = false;
    std::uint64_t cteiRecords_ = 0;
};

// The listing's problem lines but those of a key past 255, which say only
// that the listing cannot count its blocks.
std::size_t countDamageLines(std::string_view listing)
{
    constexpr std::string_view keyLine = "*** cannot store block_cnt increase MAX_ID ";
    std::size_t keyLines = 0;
    for (std::size_t at = listing.find(keyLine); at != std::string_view::npos; at = listing.find(keyLine, at + 1))
        ++keyLines;
    // Relies on countProblemLines having counted each key line too; otherwise the unsigned
    // difference would wrap.
    return countProblemLines(listing) - keyLines;
}

}  // namespace

std::string ruleWords(DamageRule rule)
{
    // There is no default case, so a compiler can warn of an enumerator without words; the final
    // return serves values outside the enumeration.
    switch (rule) {
    case DamageRule::brokenFraming:
        return "the framing (a length below 12, or a record or data block past the end)";
    case DamageRule::trailingBytes:
        return "rule 1 (bytes after the last record that are not all zero)";
    case DamageRule::noInfo:
        return "rule 2 (no INFO record)";
    case DamageRule::countedWithoutData:
        return "rule 3 (an IMGE record counts blocks but its key gets no DATA record)";
    case DamageRule::dataWithoutTrack:
        return "rule 4 (a DATA record whose key no pending IMGE record announced)";
    case DamageRule::trackTwice:
        return "rule 5 (two IMGE records of one cylinder and head)";
    case DamageRule::missingTrack:
        return "rule 6 (a track of INFO's range without an IMGE record)";
    case DamageRule::repairedHeader:
        return "the first header (it matches its checksum with one bit of its id or length changed)";
    case DamageRule::corruptRecord:
        return "the checksum of a record of a kind not decoded";
    case DamageRule::joinedImages:
        return "rule 7 (a ZOLT record after another record, or a second INFO record)";
    }
    return "an unknown rule";
}

RulesReading readByRules(std::span<const std::uint8_t> image)
{
    return RuleReader(image).read();
}

std::string verdictByRulesProblem(std::span<const std::uint8_t> image, std::string_view listing,
                                  std::string_view verdict)
{
    const RulesReading reading = readByRules(image);
    const std::string says = ", --check says " + std::string(verdict);
    if (!reading.startsLikeImage)
        return verdict == "UNREADABLE" ? std::string()
                                       : "the file does not begin with a known record header: UNREADABLE" + says;
    // Tested before breaches and problem lines, because too many tracks outrank both.
    if (reading.tooManyTracks)
        return verdict == "UNREADABLE"
                   ? std::string()
                   : "more than " + std::to_string(disklens::maxTrackRecords) + " IMGE records: UNREADABLE" + says;
    if (verdict == "UNREADABLE")
        return "the file begins with a known record header of a length of at least 12" + says;
    const bool problemLine = countDamageLines(listing) > 0;
    // Either source of damage is enough. When both are present and the verdict disagrees, the
    // problem line is the one named.
    if (problemLine || reading.breach) {
        if (verdict == "DAMAGED")
            return {};
        if (problemLine)
            return "the listing shows a problem line: DAMAGED" + says;
        return ruleWords(reading.breach->rule) + " at " + std::to_string(reading.breach->position) + ": DAMAGED" + says;
    }
    // The listing reads none of the blocks of a key past 255: damage in them only the tool sees.
    if (verdict == "DAMAGED" && !reading.keyPastListing)
        return reading.padding ? "zero bytes after the last record are padding: NOTES" + says
                               : "no problem line and no rule broken: OK or NOTES" + says;
    // No damage was found up to here, so NOTES passes even when none of the flags below is set;
    // only OK has to be free of them, and the first one set is reported.
    if (verdict != "OK")
        return {};
    if (reading.padding)
        return "zero bytes after the last record: NOTES" + says;
    if (reading.outsideRange)
        return "a track outside INFO's range: NOTES" + says;
    if (reading.noZolt)
        return "no ZOLT record: NOTES" + says;
    if (reading.secondCtei)
        return "a second CTEI record: NOTES" + says;
    if (reading.keyPastListing)
        return "a data key past 255: NOTES" + says;
    return {};
}

}  // namespace vqdbuild
