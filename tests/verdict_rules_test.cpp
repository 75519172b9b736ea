// The one definition of damage: the rules the records must keep, on images
// built to break each one, with the verdict --check gives and the headline
// --tracks shows, which come from the same model and must agree, and which
// the independent reading of the rules calls for.
#include "listing_capture.h"
#include "map_capture.h"

#include "builder/image_builder.h"
#include "checks/damage_rules.h"
#include "common/verdict_words.h"
#include "examples/example_images.h"
#include "writers/check/check_report.h"
#include "writers/pictures/disk_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

// The declared range is cylinders 0 to 3, so this count is also the number of the first cylinder
// outside it. The expected texts below spell out what follows from 4, such as 8 tracks, 16 blocks
// and 04.0, and must change with it.
constexpr std::uint32_t cylinders = 4;

// The same data block serves every track: two equal descriptors, which make the 16 blocks of the
// clean image's 8 tracks.
Bytes sectors()
{
    const Descriptor sector{.BlkBits = 96, .dataStream = stream({dataElement(2, {0x44, 0x89})})};
    return dataBlock({sector, sector});
}

// The block count of 2 matches the two descriptors of sectors(), and `key` is what ties this
// record to the DATA record written with the same key. A track and its data need the same number
// in both calls.
Bytes trackImage(std::uint32_t cylinder, std::uint32_t head, std::uint32_t key)
{
    return record("IMGE", imageBody({.Cyl = cylinder, .Head = head, .BlockCnt = 2, .DataID = key}));
}

// The records of a clean image of four cylinders and two heads, one a record.
std::vector<Bytes> cleanRecords()
{
    std::vector<Bytes> records = {record("ZOLT", {}),
                                  record("INFO", infoBody({.MaxCyl = cylinders - 1, .MaxHead = 1}))};
    // Track `number` lies on cylinder number / 2 and head number % 2 under the key number + 1;
    // number 3 is track 01.1 with key 4. Its IMGE record has index 2 + 2 * number and its DATA
    // record the index after, here 8 and 9. The tests edit records by these indexes, so a record
    // added here would shift them.
    for (std::uint32_t number = 0; number < 2 * cylinders; ++number) {
        records.push_back(trackImage(number / 2, number % 2, number + 1));
        records.push_back(dataRecord(sectors(), number + 1));
    }
    return records;
}

Bytes joined(const std::vector<Bytes>& records)
{
    Bytes image;
    for (const Bytes& piece : records)
        append(image, piece);
    return image;
}

// "WORD (detail)" of the check's line, without the path.
std::string checkedLine(const Bytes& image)
{
    std::string line;
    // The text goes to `line` through `out`, so the flush has to come before `line` is read.
    Output out = memoryOutput(line);
    writeVerdictLine(out, "x", diskOf(image).verdict);
    flushOutput(out);
    // The first word is joined to what follows the path "x", from the space before the bracket on;
    // the length leaves out the line's last character, its newline. A line "OK x (d)" and its
    // newline thus gives "OK (d)".
    return line.substr(0, line.find(' ')) + line.substr(line.find(" x ") + 2, line.size() - line.find(" x ") - 3);
}

// The verdict and the pictures' headline come from one model: DAMAGED or
// UNREADABLE exactly when the pictures say the image is damaged.
void expectAgreement(const Bytes& image)
{
    const DiskFacts disk = diskOf(image);
    // These words come from diskVerdict, while the switch below goes by the verdict that --check
    // prints; both are taken from the same DiskFacts.
    const std::string words = diskVerdict(disk);
    switch (disk.verdict.verdict) {
    case Verdict::ok:
    // Notes do not reach the headline: an image with zero padding at its end, say, is still "No
    // damage found" there.
    case Verdict::notes:
        EXPECT_EQ(words, "No damage found");
        break;
    case Verdict::damaged:
        EXPECT_TRUE(words.starts_with("DAMAGED: ")) << words;
        break;
    case Verdict::unreadable:
        EXPECT_TRUE(words.starts_with("UNREADABLE: ")) << words;
        break;
    }
}

TEST(VerdictRules, EachRuleAndWhatEachModeSays)
{
    // Each image below is a copy of this list with one thing changed, so that its expected text
    // names that change and what follows from it.
    const std::vector<Bytes> clean = cleanRecords();
    std::vector<Bytes> withoutTrack = clean;
    // Both records of the track go, IMGE and DATA; the end of the range, index 10, stays. A DATA
    // record left behind would be reported as a data block of no track as well.
    withoutTrack.erase(withoutTrack.begin() + 8, withoutTrack.begin() + 10);  // track 01.1
    std::vector<Bytes> doubledTrack = clean;
    // Track 01.0 is described here ahead of its own IMGE record at index 6, with the same key 3.
    doubledTrack.insert(doubledTrack.begin() + 5, trackImage(1, 0, 3));
    std::vector<Bytes> doubledBlock = clean;
    // This goes right behind the DATA record of track 01.0 at index 7 and repeats its key 3.
    doubledBlock.insert(doubledBlock.begin() + 8, dataRecord(sectors(), 3));
    std::vector<Bytes> flippedId = clean;
    flippedId[6][3] = 'D';  // IMGE -> IMGD: its checksum still holds
    // The body after the 12 header bytes is wrapped in a new record, so the checksum fits IMGD.
    // The unknown kind itself then draws no message, only its effects do: the block with key 3 has
    // no track, and track 01.0 is missing.
    flippedId[6] = record("IMGD", Bytes(flippedId[6].begin() + 12, flippedId[6].end()));
    std::vector<Bytes> noInfo = clean;
    noInfo.erase(noInfo.begin() + 1);
    std::vector<Bytes> outside = clean;
    // Cylinder 4 is one past the declared range, and key 40 is used by none of the eight tracks,
    // so the extra track is complete and gives a note, not damage.
    outside.push_back(trackImage(cylinders, 0, 40));
    outside.push_back(dataRecord(sectors(), 40));
    Bytes zeroedTail = joined(clean);
    // The image has 1564 bytes, so zeros start at 782, which is 20 bytes into the block of track
    // 01.1 at 762. That block fails its CRC, and the four tracks of cylinders 2 and 3 are gone.
    std::fill(zeroedTail.begin() + static_cast<long>(zeroedTail.size() / 2), zeroedTail.end(), 0);
    const Bytes image = joined(clean);
    std::vector<Bytes> corruptId = clean;
    // Only the id changes and the header keeps its old checksum, so the unknown record is reported
    // too, in addition to the two effects seen with flippedId.
    corruptId[6][3] = 'D';  // IMGE -> IMGD, under the checksum of IMGE
    std::vector<Bytes> secondInfo = clean;
    // Even an INFO record equal to the first counts as the start of another image, here at 472,
    // the place of the IMGE record it pushes back.
    secondInfo.insert(secondInfo.begin() + 6, record("INFO", infoBody({.MaxCyl = cylinders - 1, .MaxHead = 1})));
    Bytes firstIdFlipped = image;
    firstIdFlipped[0] ^= 0x20;  // zOLT
    Bytes firstLengthFlipped = image;
    // The length is stored high byte first in bytes 4 to 7, so this turns 12 into 4, less than the
    // header itself takes, and reading stops there.
    firstLengthFlipped[7] ^= 0x08;  // a length of 4
    Bytes firstHeaderLost = firstLengthFlipped;
    // With a second bit changed, in the checksum at bytes 8 to 11, no single bit put back makes
    // the header fit, and the verdict goes from DAMAGED to UNREADABLE.
    firstHeaderLost[11] ^= 0x01;  // and its checksum
    std::vector<Bytes> secondExtension = clean;
    // Two are needed, because the clean image has none and the note is about the second.
    secondExtension.insert(secondExtension.begin() + 2,
                           {record("CTEI", extensionInfoBody({})), record("CTEI", extensionInfoBody({}))});
    std::vector<Bytes> largeKey = clean;
    // The IMGE and DATA records of track 00.1 both take key 300, so they still belong together and
    // only the size of the key is noted.
    largeKey[4] = trackImage(0, 1, 300);
    largeKey[5] = dataRecord(sectors(), 300);
    Bytes hidden = image;
    // Four zero bytes stand where the next id would be. Zeros alone up to the end would be padding
    // and a note; the ZOLT record behind them makes it damage.
    append(hidden, Bytes{0, 0, 0, 0});
    append(hidden, clean[0]);

    struct Case {
        const char* name;
        Bytes image;
        std::string check;
        std::string tracks;  // the --tracks line under the headline
    };
    // Fixed offsets follow from the record sizes: the first IMGE is at 108, and each track takes
    // 182 bytes, 80 for IMGE and 102 for DATA, whose block starts 28 bytes in. Track 01.0 thus has
    // its IMGE at 108 + 2 * 182 = 472 and its block at 472 + 80 + 28 = 580. The widest range holds
    // 2^64 tracks, one more than a 64-bit count can hold.
    const Case cases[] = {
        {"a clean image", image, "OK (4 cylinders, 2 heads, 8 tracks, 16 blocks)", "No damage found"},
        {"one zero byte of padding", join({image, Bytes(1, 0)}), "NOTES (1 byte of zero padding after the last record)",
         "No damage found"},
        {"4096 zero bytes of padding", join({image, Bytes(4096, 0)}),
         "NOTES (4096 bytes of zero padding after the last record)", "No damage found"},
        {"a track outside the declared range", joined(outside), "NOTES (1 track outside the declared range: 04.0)",
         "No damage found"},
        {"a copy that lost its leading ZOLT record", joined({clean.begin() + 1, clean.end()}),
         "NOTES (the image does not begin with a ZOLT record: its first bytes may be lost)", "No damage found"},
        {"a second CTEI record", joined(secondExtension), "NOTES (a second CTEI record)", "No damage found"},
        {"a data key past the listing's largest", joined(largeKey),
         "NOTES (a data key past 255 on track 00.1: the listing counts none of its blocks)", "No damage found"},
        {"nonzero bytes hidden behind a zero id", hidden,
         "DAMAGED (nonzero bytes after a record id that begins with a zero byte at " + std::to_string(image.size()) +
             ")",
         "DAMAGED: reading stopped early: nonzero bytes after a record id that begins with a zero byte at " +
             std::to_string(image.size())},
        {"a copy cut inside a header", join({image, Bytes{'Z', 'O'}}),
         "DAMAGED (the file ends inside the record header at " + std::to_string(image.size()) + ")",
         "DAMAGED: reading stopped early: the file ends inside the record header at " + std::to_string(image.size())},
        // The zeroed descriptors point their streams at the block's first byte, 00 as stored: empty streams.
        {"the second half zeroed", zeroedTail,
         "DAMAGED (1 problem; first at 762: invalid CRC in DATA record; 4 tracks missing: 02.0-03.1)",
         "DAMAGED: 1 problem, 1 damaged track, 4 tracks missing: 02.0-03.1, first problem: invalid CRC in DATA "
         "record (block @762)"},
        {"a lost track", joined(withoutTrack), "DAMAGED (1 track missing: 01.1)", "DAMAGED: 1 track missing: 01.1"},
        {"a track described twice", joined(doubledTrack), "DAMAGED (track 01.0 described twice)",
         "DAMAGED: 1 damaged track, track 01.0 described twice"},
        {"a second data block for a track", joined(doubledBlock), "DAMAGED (a second data block for track 01.0)",
         "DAMAGED: 1 damaged track, a second data block for track 01.0"},
        {"a flipped record id", joined(flippedId), "DAMAGED (a data block of no track at 580; 1 track missing: 01.0)",
         "DAMAGED: a data block of no track at 580, 1 track missing: 01.0"},
        {"a flipped record id under its old checksum", joined(corruptId),
         "DAMAGED (a record of unknown kind IMGD at 472 whose checksum differs; a data block of no track at 580; 1 "
         "track missing: 01.0)",
         "DAMAGED: a record of unknown kind IMGD at 472 whose checksum differs, a data block of no track at 580, 1 "
         "track "
         "missing: 01.0"},
        {"a second image joined", join({image, clean[0], clean[1]}),
         "DAMAGED (another image begins at " + std::to_string(image.size()) + ": two files joined?)",
         "DAMAGED: another image begins at " + std::to_string(image.size()) + ": two files joined?"},
        {"a second INFO record", joined(secondInfo), "DAMAGED (another image begins at 472: two files joined?)",
         "DAMAGED: another image begins at 472: two files joined?"},
        {"a record of another kind before the first", join({record("ABCD", Bytes(8, 1)), image}),
         "DAMAGED (another image begins at 20: two files joined?)",
         "DAMAGED: another image begins at 20: two files joined?"},
        {"a bit of the first id changed", firstIdFlipped,
         "DAMAGED (the first record header is damaged: it reads zOLT, its checksum fits ZOLT)",
         "DAMAGED: the first record header is damaged: it reads zOLT, its checksum fits ZOLT"},
        {"a bit of the first length changed", firstLengthFlipped,
         "DAMAGED (1 problem; first at 0: Record ZOLT at 0 has invalid length 4, listing stopped; the first record "
         "header is damaged: it reads length 4, its checksum fits length 12; no INFO record)",
         "DAMAGED: 1 problem, reading stopped early: Record ZOLT at 0 has invalid length 4, listing stopped, the first "
         "record header is damaged: it reads length 4, its checksum fits length 12, no INFO record"},
        {"a first header no single bit explains", firstHeaderLost,
         "UNREADABLE (the first record header is damaged beyond repair: ZOLT with a length of 4)",
         "UNREADABLE: the first record header is damaged beyond repair: ZOLT with a length of 4"},
        {"no INFO record", joined(noInfo), "DAMAGED (no INFO record)", "DAMAGED: no INFO record"},
        {"only the first record", clean[0], "DAMAGED (no INFO record)", "DAMAGED: no INFO record"},
        {"a range of every cylinder and head",
         join({clean[0], record("INFO", infoBody({.MaxCyl = 0xFFFFFFFF, .MaxHead = 0xFFFFFFFF})), clean[2], clean[3]}),
         "DAMAGED (18446744073709551615 tracks missing: 00.1-4294967295.4294967295)",
         "DAMAGED: 18446744073709551615 tracks missing: 00.1-4294967295.4294967295"},
        {"a range of every cylinder and head, and no track",
         join({clean[0], record("INFO", infoBody({.MaxCyl = 0xFFFFFFFF, .MaxHead = 0xFFFFFFFF}))}),
         "DAMAGED (18446744073709551616 tracks missing: 00.0-4294967295.4294967295)",
         "DAMAGED: 18446744073709551616 tracks missing: 00.0-4294967295.4294967295"},
        {"an inverted range",
         join({clean[0], record("INFO", infoBody({.MinCyl = 5, .MaxCyl = 2})), clean[2], clean[3]}),
         "NOTES (1 track outside the declared range: 00.0)", "No damage found"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(checkedLine(test.image), test.check);
        const std::string table = trackTableOf(diskOf(test.image));
        // The headline is the table's third line, after the title and the line of counts: the
        // inner find gives the end of the first line, the outer one the end of the second, and one
        // more is where the headline starts.
        const std::size_t second = table.find('\n', table.find('\n') + 1) + 1;
        EXPECT_EQ(table.substr(second, table.find('\n', second) - second), test.tracks);
        expectAgreement(test.image);
        // The independent reading works from the image and this full listing, with data and images
        // dumped, and not from the DiskFacts that the other checks share.
        const ListingResult listing = listImageNamed(test.image, {.dumpData = true, .dumpImages = true}, "x");
        EXPECT_EQ(verdictByRulesProblem(test.image, listing.text, wordOf(diskOf(test.image).verdict.verdict)), "");
    }
}

// A copy cut at any record boundary has lost something, and says so.
TEST(VerdictRules, ACutAtEveryRecordBoundaryIsDamage)
{
    const std::vector<Bytes> records = cleanRecords();
    Bytes image;
    // The check runs before the append, so `image` holds exactly `count` records: none at first,
    // which is UNREADABLE, and all but the last in the final round. The whole image is checked
    // after the loop.
    for (std::size_t count = 0; count < records.size(); ++count) {
        SCOPED_TRACE(std::to_string(count) + " records");
        const std::string line = checkedLine(image);
        EXPECT_TRUE(line.starts_with(count == 0 ? "UNREADABLE " : "DAMAGED ")) << line;
        expectAgreement(image);
        append(image, records[count]);
    }
    EXPECT_EQ(checkedLine(image), "OK (4 cylinders, 2 heads, 8 tracks, 16 blocks)");
}

// Every truncation and byte change of the examples: the check and the pictures agree.
TEST(VerdictRules, CheckAndTracksAgreeOnTheSweeps)
{
    // Lengths run from 0 to the full size, so the empty file and the uncut example are included.
    for (const ExampleImage& example : exampleImages())
        for (std::size_t length = 0; length <= example.bytes.size(); ++length)
            expectAgreement(Bytes(example.bytes.begin(), example.bytes.begin() + static_cast<long>(length)));
    // Each byte position gives three images, each read from its start, so the work grows with the
    // square of this example's size.
    const Bytes smallest = exampleImages().back().bytes;
    for (std::size_t position = 0; position < smallest.size(); ++position)
        for (const std::uint8_t value : {0x00, 0x5A, 0xFF}) {
            // A fresh copy for each value keeps the change to one byte. Where the byte already has
            // that value the image is unchanged, and the two must agree on it all the same.
            Bytes changed = smallest;
            changed[position] = value;
            expectAgreement(changed);
        }
}

}  // namespace
}  // namespace disklens::testing
