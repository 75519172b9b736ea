// The tool's words for what it finds, one table per vocabulary: the kinds of
// problem (their JSON name, what they spoil, whether they end the listing,
// their fields and their line in the listing), the density types and the
// element types. A new kind is one row.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace disklens {

// What a problem spoils, and so what no reader of the image can trust.
enum class ProblemScope {
    record,      // the record's body: its track, when it has one
    block,       // the data block's bytes: all of its track's data
    descriptor,  // this block descriptor and those after it, which are not read
    stream,      // the stream of one block
    file,        // what follows: the listing stops here
};

// The fields a problem's JSON object carries besides its kind, position and message.
enum ProblemField : unsigned {
    recordField = 1u << 0,       // "record"
    checksumFields = 1u << 1,    // "stored_crc", "computed_crc", their hex and "crc_ok"
    bodySizeFields = 1u << 2,    // "body_size", "expected_size"
    keyFields = 1u << 3,         // "data_id", "max_id"
    lengthField = 1u << 4,       // "length"
    blockSizeField = 1u << 5,    // "block_size"
    fileEndField = 1u << 6,      // "file_end"
    descriptorFields = 1u << 7,  // "index", "end"
    streamField = 1u << 8,       // "stream"
    elementFields = 1u << 9,     // "header", "bytes"
};

struct ProblemKindRow {
    ProblemKind kind;
    const char* jsonName;
    ProblemScope scope;
    bool stopsListing;
    unsigned jsonFields;  // ProblemField bits
    // The problem's "***" line, with its indentation and line end, as the listing writes it.
    void (*writeLine)(Output& out, const Problem& problem);
};

const ProblemKindRow& problemKindOf(ProblemKind kind);

// A line without its indentation, its "***" marks and its line end.
std::string_view withoutMarks(std::string_view line);

// The problem's line in the listing, without its marks; the second form
// writes it into `scratch`, whose memory is kept.
std::string problemWords(const Problem& problem);
std::string_view problemWords(const Problem& problem, std::string& scratch);

struct DensityType {
    const char* label;  // "Unknown" for a code this version does not know
    bool known;
    bool protection;  // the density of a copy protection
};

DensityType densityTypeOf(std::uint32_t code);

// A platform's label ("Amiga"; "Unknown" for a code this version does not
// know, "" for an empty slot), and whether the listing writes a blank after
// it, which parts it from the next when the four are written back to back:
// after every label but "C64" and the empty one.
PlatformLabel platformLabelOf(std::uint32_t code);

// "ZOLT" or "HVL"; nothing for an encoder type this version does not know.
const char* encoderLabelOf(std::uint32_t encoder);
// "Floppy Disk", or "Unknown" for any other medium.
const char* mediumLabelOf(std::uint32_t type);
// "2us-cell", or "Invalid" for any other signal type.
const char* signalLabelOf(std::uint32_t type);

struct ElementType {
    const char* label;  // "Unknown" for a type this version does not know
    bool known;
};

namespace detail {

inline constexpr std::array<const char*, 6> dataElementLabels = {"Invalid", "Sync", "Data", "Gap", "Raw", "Fuzzy"};
inline constexpr std::array<const char*, 3> gapElementLabels = {"Invalid", "StreamLength", "Data"};

template <std::size_t size>
constexpr ElementType elementTypeIn(const std::array<const char*, size>& labels, unsigned type)
{
    return type < labels.size() ? ElementType{labels[type], true} : ElementType{"Unknown", false};
}

}  // namespace detail

// Inline: the stream decoders and the listeners look one up for every element.
constexpr ElementType dataElementTypeOf(unsigned type)
{
    return detail::elementTypeIn(detail::dataElementLabels, type);
}
constexpr ElementType gapElementTypeOf(unsigned type)
{
    return detail::elementTypeIn(detail::gapElementLabels, type);
}

}  // namespace disklens
