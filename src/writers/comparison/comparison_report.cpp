/*
 * Turns a finished Comparison and its two images into a report, as text or as lines of JSON. Both
 * writers take their words from summaryWords, damageWords and differenceWords, so a JSON message
 * and the text describe a difference alike. The text is cut short by two limits, while the JSON
 * lists every differing track with all its differences. Nothing is buffered between calls: each
 * helper writes its piece straight to the output, so the order of calls is the order of the
 * fields.
 */
#include "writers/comparison/comparison_report.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/verdict_words.h"
#include "listeners/json/json.h"
#include "writers/comparison/comparison_words.h"

#include <string>
#include <string_view>

namespace disklens {
namespace {

// Goes into the format without quotes, as a JSON literal.
const char* boolean(bool value)
{
    return value ? "true" : "false";
}

// What follows the paths on the first line, after a colon; empty for IDENTICAL of intact images.
std::string summaryWords(const Comparison& comparison)
{
    // The parts are gathered first and joined at the end, so no branch needs to know whether
    // another has already written something.
    std::vector<std::string> parts;
    if (comparison.word == ComparisonWord::different) {
        const std::size_t differing = comparison.trackDifferences.size();
        // The verb follows the number of differing tracks, not the total: 1 of 80 tracks differs,
        // 2 of 80 tracks differ.
        parts.push_back(std::to_string(differing) + " of " + counted(comparison.tracks, "track", "tracks") + " " +
                        forCount(differing, "differs", "differ"));
        if (comparison.firstDamaged)
            parts.emplace_back("the first image is damaged");
        if (comparison.secondDamaged)
            parts.emplace_back("the second image is damaged");
    } else if (comparison.word == ComparisonWord::identical && comparison.firstDamaged) {
        // The same bytes are the same damage: never a bare IDENTICAL for it.
        parts.emplace_back("both images are damaged");
    }
    // Added whatever the word is: a pair whose tracks all agree can still have something to say
    // here, and for differing images these follow the track count and the damage.
    for (const MetadataDifference& difference : comparison.metadata)
        parts.push_back(metadataWords(difference));
    for (const LayoutDifference layout : comparison.layout)
        parts.emplace_back(layoutWords(layout));
    // The separator depends on what is already joined, so the first part gets none and an empty
    // list gives an empty string, which writeComparison takes as a sign to leave out the colon.
    std::string words;
    for (const std::string& part : parts)
        words += (words.empty() ? "" : "; ") + part;
    return words;
}

// Its first differences, then how many more.
std::string trackLine(const TrackDifference& track)
{
    // With five differences the line holds three, then "; and 2 more"; with exactly three it has
    // no tail.
    std::string line;
    const std::size_t count = track.differences.size();
    for (std::size_t index = 0; index < count && index < differencesShown; ++index)
        line += (index == 0 ? "" : "; ") + differenceWords(track.differences[index]);
    // The comparison also guards the unsigned subtraction, which would wrap for a shorter list.
    if (count > differencesShown)
        line += "; and " + std::to_string(count - differencesShown) + " more";
    return line;
}

// The path fields open the object, so each later field brings its own leading comma. An unknown
// size stays as a null, while the damage field is left out for an undamaged image.
void writeImageJson(Output& out, const ImageSide& image)
{
    print<"{">(out);
    writeJsonPathFields(out, image.path);
    const ImageVerdict& verdict = image.disk.verdict;
    if (verdict.size)
        print<",\"size\":%u">(out, *verdict.size);
    else
        print<",\"size\":null">(out);
    print<",\"verdict\":\"%s\"">(out, jsonNameOf(verdict.verdict));
    if (image.disk.damaged()) {
        print<",\"damage\":">(out);
        writeJsonBytes(out, damageWords(verdict));
    }
    print<"}">(out);
}

// An element without a value has no "value" key at all. Numbers are decimal here, where the
// message gives the value in hex: 78 in the object is 4e in the words.
void writeElementJson(Output& out, const ElementContent& element)
{
    print<"{\"type\":%u,\"size\":%u">(out, element.type, element.size);
    if (element.value)
        print<",\"value\":%u">(out, *element.value);
    print<"}">(out);
}

// The kind decides which members of the Difference are read; the rest are not written. Each case
// starts with a comma because "kind" is already out, and the message closes the object for every
// kind. With no default label, a compiler that checks switches over enums can point out a kind
// added without a case.
void writeDifferenceJson(Output& out, const Difference& difference)
{
    print<"{\"kind\":\"%s\"">(out, jsonNameOf(difference.kind));
    switch (difference.kind) {
    case DifferenceKind::onlyIn:
    case DifferenceKind::missing:
    case DifferenceKind::dataBlock:
        print<",\"images\":\"%s\"">(out, jsonNameOf(difference.images));
        break;
    case DifferenceKind::damaged:
        print<",\"images\":\"%s\",\"reason\":">(out, jsonNameOf(difference.images));
        // Read without a test: a damaged difference must carry a reason, and a second one as well
        // when it concerns both images.
        writeJsonBytes(out, troubleWords(*difference.reason));
        if (difference.images == Images::both) {
            print<",\"second_reason\":">(out);
            writeJsonBytes(out, troubleWords(*difference.secondReason));
        }
        break;
    case DifferenceKind::field:
        // The field goes out under its JSON key; fieldWords looks the same key up to find the
        // words for the message.
        print<",\"field\":\"%s\",\"first\":%u,\"second\":%u">(out, difference.field, difference.first,
                                                              difference.second);
        break;
    case DifferenceKind::blocksRead:
        print<",\"first\":%u,\"second\":%u">(out, difference.first, difference.second);
        break;
    case DifferenceKind::blocks:
        // Has no details of its own, so the object holds just the kind and the message.
        break;
    case DifferenceKind::blockOnlyIn:
        print<",\"block\":%u,\"images\":\"%s\"">(out, difference.block, jsonNameOf(difference.images));
        break;
    case DifferenceKind::descriptorForm:
        // Here `first` is a flag and not a quantity: nonzero means that the first image has the
        // sizes form, zero that the second has it.
        print<",\"block\":%u,\"sizes_form\":\"%s\"">(out, difference.block, difference.first != 0 ? "first" : "second");
        break;
    case DifferenceKind::descriptorField:
        print<",\"block\":%u,\"field\":\"%s\",\"first\":%u,\"second\":%u">(out, difference.block, difference.field,
                                                                           difference.first, difference.second);
        break;
    case DifferenceKind::streamLength:
        print<",\"block\":%u,\"stream\":\"%s\",\"first\":%u,\"second\":%u">(
            out, difference.block, jsonNameOf(difference.stream), difference.first, difference.second);
        break;
    case DifferenceKind::element:
        print<",\"block\":%u,\"stream\":\"%s\",\"element\":%u,\"first\":">(
            out, difference.block, jsonNameOf(difference.stream), difference.element);
        // The two elements are nested objects, so the line is written in steps around them.
        writeElementJson(out, difference.firstElement);
        print<",\"second\":">(out);
        writeElementJson(out, difference.secondElement);
        break;
    case DifferenceKind::payloadByte:
        // The element's type is taken from the first image's element, as the label in the message
        // is; `first` and `second` are the two byte values.
        print<",\"block\":%u,\"stream\":\"%s\",\"element\":%u,\"element_type\":%u,\"byte\":%u,\"first\":%u,"
              "\"second\":%u">(out, difference.block, jsonNameOf(difference.stream), difference.element,
                               difference.firstElement.type, difference.byte, difference.first, difference.second);
        break;
    }
    print<",\"message\":">(out);
    writeJsonBytes(out, differenceWords(difference));
    print<"}">(out);
}

}  // namespace

// Writes from the general to the particular: the word and paths, then damaged images, then tracks.
// The views given to print refer to temporary strings that live until the end of that statement,
// so they may be used within the call but not kept.
void writeComparison(Output& out, const ImageSide& first, const ImageSide& second, const Comparison& comparison)
{
    print<"%s %s %s">(out, wordOf(comparison.word), std::string_view(printablePath(first.path)),
                      std::string_view(printablePath(second.path)));
    const std::string summary = summaryWords(comparison);
    if (!summary.empty())
        print<": %s">(out, std::string_view(summary));
    print<"\n">(out);
    // Identical images share their damage, so one line from the first image's verdict speaks for
    // both.
    if (comparison.word == ComparisonWord::identical && comparison.firstDamaged)
        print<"  image: damaged in both images: %s\n">(out, std::string_view(damageWords(first.disk.verdict)));
    // The remaining lines belong to differing images alone; for any other word the first line has
    // already said what there is to say.
    if (comparison.word != ComparisonWord::different)
        return;
    // The loop goes over addresses so that comparing with &first tells which image is being named.
    for (const ImageSide* image : {&first, &second})
        if (image->disk.damaged())
            print<"  image: damaged in the %s image: %s\n">(out, image == &first ? "first" : "second",
                                                            std::string_view(damageWords(image->disk.verdict)));
    const std::vector<TrackDifference>& tracks = comparison.trackDifferences;
    for (std::size_t index = 0; index < tracks.size() && index < tracksShown; ++index)
        print<"  %s: %s\n">(out, std::string_view(trackName(tracks[index].id)),
                            std::string_view(trackLine(tracks[index])));
    // With 25 differing tracks, 20 get a line and the last line counts 5 more; with 20 or fewer
    // there is no such line.
    if (tracks.size() > tracksShown) {
        const std::size_t more = tracks.size() - tracksShown;
        print<"  and %u more %s\n">(out, more, forCount(more, "track differs", "tracks differ"));
    }
}

// Each object ends with a line feed, so a program can read the report line by line.
// "differing_tracks" in the first object is also the number of track objects that follow it.
void writeComparisonJson(Output& out, const ImageSide& first, const ImageSide& second, const Comparison& comparison,
                         bool fuzzyPayloads)
{
    print<"{\"type\":\"comparison\",\"schema\":%u,\"first\":">(out, jsonSchemaVersion);
    writeImageJson(out, first);
    print<",\"second\":">(out);
    writeImageJson(out, second);
    print<",\"result\":\"%s\",\"exact\":%s,\"tracks\":%u,\"differing_tracks\":%u,\"metadata\":[">(
        out, jsonNameOf(comparison.word), boolean(fuzzyPayloads), comparison.tracks,
        comparison.trackDifferences.size());
    // The fields of all metadata differences go into one flat array. The separator lives outside
    // both loops so that a comma also falls between the last field of one difference and the first
    // of the next: {a, b} and {c} become three entries. A difference without fields adds nothing.
    const char* separator = "";
    for (const MetadataDifference& difference : comparison.metadata)
        for (const char* field : difference.fields) {
            print<"%s">(out, separator);
            writeJsonBytes(out, field);
            separator = ",";
        }
    print<"],\"layout\":[">(out);
    for (std::size_t index = 0; index < comparison.layout.size(); ++index)
        print<"%s\"%s\"">(out, index == 0 ? "" : ",", jsonNameOf(comparison.layout[index]));
    print<"],\"message\":">(out);
    writeJsonBytes(out, summaryWords(comparison));
    print<"}\n">(out);
    // No limit applies here, unlike in the text: a reader gets each track and each of its
    // differences.
    for (const TrackDifference& track : comparison.trackDifferences) {
        print<"{\"type\":\"track_difference\",\"cyl\":%u,\"head\":%u,\"differences\":[">(out, track.id.cylinder,
                                                                                         track.id.head);
        for (std::size_t index = 0; index < track.differences.size(); ++index) {
            print<"%s">(out, index == 0 ? "" : ",");
            writeDifferenceJson(out, track.differences[index]);
        }
        print<"]}\n">(out);
    }
}

}  // namespace disklens
