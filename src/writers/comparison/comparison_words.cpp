/*
 * Gives the kinds, images and differences of a comparison their wording for the text report and
 * their names for the JSON one. Most names come from arrays indexed by an enum's number, so the
 * order of an array and of its enum must change together. differenceWords and metadataWords choose
 * a sentence by kind and fill it through small helpers for fields, elements and bytes. Nothing is
 * kept between calls.
 */
#include "writers/comparison/comparison_words.h"

#include "common/format.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "writers/check/check_report.h"

#include <array>
#include <cstring>

namespace disklens {
namespace {

// Both spellings sit in one row, so that imagesWords and jsonNameOf cannot disagree on which image
// a value means.
struct ImagesNames {
    const char* words;
    const char* json;
};

// By Images, first, second and both.
constexpr std::array<ImagesNames, 3> imagesNames = {{
    {"the first image", "first"},
    {"the second image", "second"},
    {"both images", "both"},
}};

// The values of Images count from 1 and the rows from 0, hence the subtraction. Only 1 to 3 are
// valid: a zero would wrap round to an index far outside the array.
const char* imagesWords(Images images)
{
    return imagesNames[static_cast<std::size_t>(images) - 1].words;
}

const char* streamWords(StreamPart stream)
{
    switch (stream) {
    case StreamPart::data:
        return "data";
    case StreamPart::forwardGap:
        return "forward gap";
    case StreamPart::backwardGap:
        // The last stream leaves the switch and is named after it, so that the function returns on
        // every path without a default label.
        break;
    }
    return "backward gap";
}

// At least two digits, so that a small byte keeps its zero: 4 becomes "04".
std::string hexByte(std::uint64_t byte)
{
    return writtenText([&](Output& out) { print<"%02x">(out, static_cast<std::uint32_t>(byte)); }, 16);
}

// A type number has a meaning only within its stream: data elements are looked up in one table,
// and the elements of both gap streams in another.
const char* labelOf(const ElementContent& element)
{
    return (element.stream == StreamPart::data ? dataElementTypeOf(element.type) : gapElementTypeOf(element.type))
        .label;
}

// "Data size 48", "Data size 8 value 4e"
std::string elementWords(const ElementContent& element)
{
    // The size is decimal and the value hex, so "size 8 value 4e" stands for a size of 8 and a
    // value of 78.
    std::string words = std::string(labelOf(element)) + " size " + std::to_string(element.size);
    if (element.value)
        words += " value " + hexByte(*element.value);
    return words;
}

// "density 2 (Auto) against 1 (Noise)"; every other field by its numbers.
std::string fieldWords(const Difference& difference)
{
    // A string and not a pointer, so that the comparisons below are of characters and not of
    // addresses.
    const std::string name = difference.field;
    // Narrowed just for the lookup of the label; the numbers in the sentence are printed from the
    // unchanged values.
    const auto word = [](std::uint64_t value) { return static_cast<std::uint32_t>(value); };
    if (name == "density")
        return "density " + std::to_string(difference.first) + " (" + densityTypeOf(word(difference.first)).label +
               ") against " + std::to_string(difference.second) + " (" + densityTypeOf(word(difference.second)).label +
               ")";
    // The difference names its field by JSON key, and the table gives the words for that key. A
    // key the table lacks is shown as it is, so the difference is still reported.
    const TrackField* field = nullptr;
    for (const TrackField& candidate : trackFields)
        if (name == candidate.json)
            field = &candidate;
    return std::string(field != nullptr ? field->words : difference.field) + " " + std::to_string(difference.first) +
           " against " + std::to_string(difference.second);
}

std::string blockWords(const Difference& difference)
{
    return "block " + std::to_string(difference.block) + ": ";
}

}  // namespace

std::string metadataWords(const MetadataDifference& difference)
{
    // By MetadataSubject, with the verb each takes.
    constexpr std::array<std::array<const char*, 2>, 4> subjects = {{
        {"the image description", "differs"},
        {"the extension description", "differs"},
        {"the track extensions", "differ"},
        {"the data records", "differ"},
    }};
    // The subject's number picks the row, so a new subject needs its row at the same position. The
    // verb is stored with it because the last two subjects are plural.
    const auto& [subject, verb] = subjects[static_cast<std::size_t>(difference.subject)];
    switch (difference.kind) {
    case MetadataDifferenceKind::fields: {
        std::string words = std::string(subject) + " " + verb + " in ";
        // The comma is put before every field but the first, which gives "differs in Stamp,
        // UserId".
        for (std::size_t index = 0; index < difference.fields.size(); ++index)
            words += (index == 0 ? "" : ", ") + std::string(difference.fields[index]);
        return words;
    }
    case MetadataDifferenceKind::onlyIn:
        return std::string(subject) + " is only in " + imagesWords(difference.images);
    case MetadataDifferenceKind::recordCount:
        // This sentence names the track extensions itself and does not use the subject.
        return "another number of track extensions: " + std::to_string(difference.first) + " against " +
               std::to_string(difference.second);
    case MetadataDifferenceKind::otherwiseDiffer:
        return std::string(subject) + " " + verb;
    }
    // Reached only by a value that none of the cases names.
    return {};
}

// The result serves as part of a track's text line and as the "message" of its JSON object, so a
// change of wording here shows in both. What `first` and `second` mean depends on the kind:
// counts, field values, a flag or single bytes.
std::string differenceWords(const Difference& difference)
{
    const std::string against = std::to_string(difference.first) + " against " + std::to_string(difference.second);
    switch (difference.kind) {
    case DifferenceKind::onlyIn:
        return std::string("only in ") + imagesWords(difference.images);
    case DifferenceKind::missing:
        return std::string("missing in ") + imagesWords(difference.images);
    case DifferenceKind::damaged:
        // When both images are damaged each has its own reason, given in the order first, second.
        // The reasons are read without a test, so they must be set for this kind.
        if (difference.images == Images::both)
            return "damaged in both images: " + troubleWords(*difference.reason) + "; " +
                   troubleWords(*difference.secondReason);
        return std::string("damaged in ") + imagesWords(difference.images) + ": " + troubleWords(*difference.reason);
    case DifferenceKind::field:
        return fieldWords(difference);
    case DifferenceKind::dataBlock:
        return std::string("a data block only in ") + imagesWords(difference.images);
    case DifferenceKind::blocksRead:
        return std::to_string(difference.first) + " blocks against " + std::to_string(difference.second);
    case DifferenceKind::blocks:
        return "the blocks differ";
    case DifferenceKind::descriptorForm:
        // A nonzero `first` means that the first image uses the sizes form. The form named before
        // "against" is therefore the first image's in either case.
        return blockWords(difference) + (difference.first != 0 ? "BlkSize and GapSize against GapOfs and CType"
                                                               : "GapOfs and CType against BlkSize and GapSize");
    case DifferenceKind::descriptorField:
        return blockWords(difference) + difference.field + " " + against;
    case DifferenceKind::streamLength:
        // The unit stands after the first number alone: "block 3: data stream of 12 elements
        // against 13".
        return blockWords(difference) + streamWords(difference.stream) + " stream of " +
               std::to_string(difference.first) + " elements against " + std::to_string(difference.second);
    case DifferenceKind::element:
        return blockWords(difference) + streamWords(difference.stream) + " element " +
               std::to_string(difference.element) + ": " + elementWords(difference.firstElement) + " against " +
               elementWords(difference.secondElement);
    case DifferenceKind::payloadByte:
        // The bytes are held as numbers and shown in hex: 78 and 79 read as "4e against 4f". The
        // element and byte positions stay decimal, and the label is that of the first image's
        // element.
        return blockWords(difference) + streamWords(difference.stream) + " element " +
               std::to_string(difference.element) + " (" + labelOf(difference.firstElement) + "), byte " +
               std::to_string(difference.byte) + ": " + hexByte(difference.first) + " against " +
               hexByte(difference.second);
    case DifferenceKind::blockOnlyIn:
        return blockWords(difference) + "only in " + imagesWords(difference.images);
    }
    return {};
}

// The order must match LayoutDifference, and so must the list of JSON names below. The array is
// local, but the pointers returned are to string literals, which last as long as the program.
const char* layoutWords(LayoutDifference difference)
{
    constexpr std::array<const char*, 7> words = {"records in another order",
                                                  "other records",
                                                  "other data keys",
                                                  "streams laid out otherwise",
                                                  "fuzzy elements that hold other bytes",
                                                  "other padding after the last record",
                                                  "other bytes outside the content"};
    return words[static_cast<std::size_t>(difference)];
}

// Position for position the counterpart of layoutWords: index 1 is "other records" there and
// "other_records" here.
const char* jsonNameOf(LayoutDifference difference)
{
    constexpr std::array<const char*, 7> names = {"record_order", "other_records", "data_keys",  "stream_layout",
                                                  "fuzzy_bytes",  "ending",        "other_bytes"};
    return names[static_cast<std::size_t>(difference)];
}

// One name per kind in the order of the enum; a kind inserted in the middle shifts every name
// after it. The array's size is fixed by hand, and a name too few would leave a null pointer at
// the end and not stop the build.
const char* jsonNameOf(DifferenceKind kind)
{
    constexpr std::array<const char*, 13> names = {
        "only_in",         "missing",          "damaged",       "field",   "data_block",   "blocks_read",  "blocks",
        "descriptor_form", "descriptor_field", "stream_length", "element", "payload_byte", "block_only_in"};
    return names[static_cast<std::size_t>(kind)];
}

const char* jsonNameOf(Images images)
{
    return imagesNames[static_cast<std::size_t>(images) - 1].json;
}

// Collects in a string what the check report's own writer puts out, so the wording is kept in one
// place. Both the "image:" lines of the text and the "damage" field of the JSON use it.
std::string damageWords(const ImageVerdict& verdict)
{
    return writtenText([&](Output& out) { writeVerdictDetail(out, verdict); });
}

}  // namespace disklens
