#include "writers/pictures/svg_map.h"

#include "common/format.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "writers/pictures/disk_summary.h"
#include "writers/pictures/svg_text.h"
#include "writers/pictures/track_shades.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace disklens {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double fullTurn = 2 * pi;

// The picture is often shown far smaller than its viewBox: a page or a
// window 700 pixels wide draws it at 700/1640 of its size. Every text keeps
// at least 9 of those pixels high, so no type is smaller than `textSize`.
constexpr int canvasWidth = 1640;
constexpr double margin = 24;
constexpr double lineWidth = canvasWidth - 2 * margin;
constexpr int textSize = 22;
constexpr double textLineHeight = 28;
constexpr double discRadius = 345;
constexpr double hubRadius = 72;
// Room right of each disc for the index's triangle and its word.
constexpr std::array<double, 2> discCentresX = {395, 1190};
constexpr double lonelyDiscCentreX = canvasWidth / 2.0;
// The image's name heads the picture in up to three lines; the headline, the
// verdict and what else there is to say follow, each in as many lines as it
// takes, and everything under them moves down to make room.
constexpr int titleSize = 36;
constexpr double titleLineHeight = 44;
constexpr std::size_t titleLines = 3;
constexpr int headlineSize = 24;
constexpr double headlineLineHeight = 30;
constexpr int bannerSize = 23;
constexpr double bannerLineHeight = 30;
constexpr std::size_t bannerLines = 3;  // the banner's title holds the verdict whole
// Over each disc, the head's name and the cylinders at its rim and hub.
constexpr int headSize = 30;
constexpr double headBelowHeading = 52;  // from the heading's end to the head's name
constexpr double headAboveCylinders = 34;
constexpr double cylindersAboveDisc = 22;
// The legend's column, and the notes' beside it.
constexpr double legendTextX = 110;
constexpr double notesX = 920;
constexpr double legendTextWidth = notesX - 40 - legendTextX;
constexpr double notesWidth = canvasWidth - 40 - notesX;
constexpr double legendRowGap = 8;

// Okabe and Ito's palette, which readers with any common colour-vision
// deficiency tell apart, and greys; a gap is a paler tint of its block's
// colour, and damage is hatched as well as coloured.
constexpr const char* styleSheet =
    "text{font-family:DejaVu Sans,Verdana,Arial,sans-serif;fill:#1A1A1A}"
    ".intact{fill:#0072B2}.intact.gap{fill:#8CBFDC}"
    ".fuzzy{fill:#F0E442}.fuzzy.gap{fill:#F8F1A6}"
    ".protection{fill:#CC79A7}.protection.gap{fill:#E8C1D6}"
    ".noise{fill:#6E6E6E}.noise.gap{fill:#B4B4B4}"
    ".unformatted{fill:#CFCFCF}.unformatted.gap{fill:#E4E4E4}"
    ".damaged{fill:url(#hatch)}.damaged.gap{fill:url(#hatch-gap)}"
    ".missing{fill:#FFFFFF}"
    // A hairline between arcs, so that blocks of one shade stay apart.
    ".track path{stroke:#FFFFFF;stroke-width:0.4}"
    ".track path.damaged{stroke:#000000;stroke-width:0.5}"
    ".track path.missing,rect.missing{stroke:#7A7A7A;stroke-width:0.7;stroke-dasharray:3 2}"
    ".rim{fill:#F2F2F2;stroke:#7A7A7A;stroke-width:1}"
    ".hub{fill:#FFFFFF;stroke:#7A7A7A;stroke-width:1}"
    ".ticks text{fill:#000000;stroke:#FFFFFF;stroke-width:4;paint-order:stroke}";

constexpr const char* hatchPatterns =
    "<pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#D55E00\"/>"
    "<rect width=\"2\" height=\"6\" fill=\"#000000\"/></pattern>"
    "<pattern id=\"hatch-gap\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#EDB083\"/>"
    "<rect width=\"2\" height=\"6\" fill=\"#505050\"/></pattern>";

struct LegendEntry {
    Shade shade;
    bool hasGap;
    const char* words;
};

constexpr std::array<LegendEntry, 7> legendEntries = {{
    {Shade::intact, true, "intact block"},
    {Shade::fuzzy, true, "fuzzy: the block holds a Fuzzy element (weak bits)"},
    {Shade::protection, true, "protection: the track's density type is a protection (Copylock, Speedlock, Vostrel)"},
    {Shade::noise, true, "noise: the track's density type is Noise"},
    {Shade::unformatted, false, "unformatted: the track holds no bits"},
    {Shade::damaged, true, "damaged (hatched): a checksum, record or stream problem, or blocks not read"},
    {Shade::missing, false, "missing: inside the INFO range, but no IMGE record"},
}};

// Each begins a line of its own.
constexpr std::array<const char*, 5> readingNotes = {
    "One disc per head, one ring per cylinder, cylinder 0 outermost.",
    "Each ring is a track; its arcs are its blocks in proportion to their bits, clockwise from the track's start; "
    "the triangle marks the index.",
    "Full colour is a block's data, the paler tint its gap.",
    "Hover over a ring or an arc for its track, block, bits and state.",
    "disklens --tracks lists the same tracks as text.",
};

struct Point {
    double x;
    double y;
};

struct Ring {
    Point centre;
    double outer;
    double inner;
};

// "A" and a radius twice, as every arc along a circle of the ring begins.
std::string arcCommand(double radius)
{
    std::array<char, 50> text{};
    char* next = text.data();
    *next++ = 'A';
    next = formatDecimal(next, radius);
    *next++ = ',';
    next = formatDecimal(next, radius);
    return {text.data(), next};
}

void writePoint(Output& out, Point point)
{
    writeDecimal(out, point.x);
    writeText(out, ",");
    writeDecimal(out, point.y);
}

// A direction from the centre: the cosine and sine of its angle, taken once
// for each boundary between two arcs.
struct Direction {
    double angle;
    double cosine;
    double sine;
};

Direction directionOf(double angle)
{
    return {angle, std::cos(angle), std::sin(angle)};
}

Point onCircle(Point centre, double radius, const Direction& direction)
{
    return {centre.x + radius * direction.cosine, centre.y + radius * direction.sine};
}

// The whole ring: two half circles out, two back in the other way, so that
// the inner circle is a hole under the nonzero rule.
void writeAnnulus(Output& out, const Ring& ring)
{
    const auto halves = [&](double radius, const char* sweep) {
        writeText(out, "M");
        writePoint(out, {ring.centre.x + radius, ring.centre.y});
        for (const double sign : {-1.0, 1.0}) {
            writeText(out, "A");
            writeDecimal(out, radius);
            writeText(out, ",");
            writeDecimal(out, radius);
            print<" 0 1 %s ">(out, sweep);
            writePoint(out, {ring.centre.x + sign * radius, ring.centre.y});
        }
        writeText(out, "Z");
    };
    halves(ring.outer, "1");
    halves(ring.inner, "0");
}

// Where a boundary between two arcs meets the ring's outer and inner circles,
// as "x,y" each: formatted once, for the arcs on both sides of it.
struct Boundary {
    double angle;
    std::array<char, 50> outer;
    std::array<char, 50> inner;
    std::size_t outerSize;
    std::size_t innerSize;

    std::string_view outerText() const { return {outer.data(), outerSize}; }
    std::string_view innerText() const { return {inner.data(), innerSize}; }
};

Boundary boundaryAt(const Ring& ring, double angle)
{
    const Direction direction = directionOf(angle);
    Boundary boundary;  // its texts are written before they are read: not zeroed for each boundary
    boundary.angle = angle;
    const auto format = [&](double radius, std::array<char, 50>& text) {
        const Point point = onCircle(ring.centre, radius, direction);
        char* next = formatDecimal(text.data(), point.x);
        *next++ = ',';
        return static_cast<std::size_t>(formatDecimal(next, point.y) - text.data());
    };
    boundary.outerSize = format(ring.outer, boundary.outer);
    boundary.innerSize = format(ring.inner, boundary.inner);
    return boundary;
}

// The part of the ring between two boundaries, clockwise on the screen; the
// arc commands are the ring's, formatted once for all its arcs.
void writeSector(Output& out, const Ring& ring, const std::string& outerArc, const std::string& innerArc,
                 const Boundary& from, const Boundary& to)
{
    if (to.angle - from.angle >= fullTurn - 1e-9) {
        writeAnnulus(out, ring);
        return;
    }
    using namespace std::string_view_literals;
    const bool large = to.angle - from.angle > pi;
    const std::size_t room =
        3 + from.outerSize + to.outerSize + to.innerSize + from.innerSize + outerArc.size() + innerArc.size() + 14;
    char* const start = reserveOutput(out, room);
    char* next = start;
    *next++ = 'M';
    next = copyText(next, from.outerText());
    next = copyText(next, outerArc);
    next = copyText(next, large ? " 0 1 1 "sv : " 0 0 1 "sv);
    next = copyText(next, to.outerText());
    *next++ = 'L';
    next = copyText(next, to.innerText());
    next = copyText(next, innerArc);
    next = copyText(next, large ? " 0 1 0 "sv : " 0 0 0 "sv);
    next = copyText(next, from.innerText());
    *next++ = 'Z';
    commitOutput(out, static_cast<std::size_t>(next - start));
}

void writeClass(Output& out, Shade shade, bool gap)
{
    print<" class=\"%s%s\"">(out, shadeName(shade), gap ? " gap" : "");
}

void writeStateWords(Output& out, TrackState state, const std::optional<TrackTrouble>& trouble)
{
    print<" - %s">(out, stateName(state));
    if (trouble) {
        writeText(out, ": ");
        writeXmlText(out, troubleWords(*trouble));
    }
}

void writeTrackTitle(Output& out, const TrackFacts& track)
{
    print<"<title>Track %02u.%u: ">(out, track.id.cylinder, track.id.head);
    if (track.state == TrackState::missing) {
        writeText(out, "no IMGE record");
    } else {
        const BitCounts bits = track.bitCounts();
        writeXmlText(out, densityWords(track));
        print<", %s, Size %u, %u bits (%u data, %u gap), %u">(out, signalLabelOf(track.fields.SigType),
                                                              track.fields.Size, bits.bits, bits.data, bits.gap,
                                                              track.blocksRead);
        if (track.unreadBlocks != 0)
            print<" of %u">(out, track.blocksRead + track.unreadBlocks);
        print<" %s">(out, forCount(track.blocksRead + track.unreadBlocks, "block", "blocks"));
        if (track.fuzzyElements != 0)
            print<", %s">(out, std::string_view(counted(track.fuzzyElements, "fuzzy element", "fuzzy elements")));
        if (track.fuzzyFlag)
            writeText(out, ", fuzzy flag");
        print<", starts at bit %u">(out, track.fields.StartBits);
    }
    writeStateWords(out, track.state, track.trouble);
    writeText(out, "</title>");
}

// One arc of a ring: a block's data or gap, or the blocks that were not read.
struct Arc {
    Shade shade;
    bool gap;
    std::uint64_t bits;
    const BlockFacts* block;  // none for the blocks not read
    const Problem* problem;   // what damaged the block itself, when something did
};

std::vector<Arc> arcsOf(const TrackFacts& track)
{
    std::vector<Arc> arcs;
    arcs.reserve(2 * track.blocks.size() + 1);
    std::uint64_t drawn = 0;
    for (std::size_t index = 0; index < track.blocks.size(); ++index) {
        const BlockFacts& block = track.blocks[index];
        const Shade shade = blockShade(track, index);
        const Problem* problem = track.problemOf(index);
        if (block.dataBits != 0)
            arcs.push_back({.shade = shade, .gap = false, .bits = block.dataBits, .block = &block, .problem = problem});
        if (block.gapBits != 0)
            arcs.push_back({.shade = shade, .gap = true, .bits = block.gapBits, .block = &block, .problem = problem});
        drawn += std::uint64_t{block.dataBits} + block.gapBits;
    }
    if (track.unreadBlocks != 0) {
        // What the record's bit count leaves over, or as much as was read.
        const std::uint64_t recorded = track.fields.Bits;
        arcs.push_back({.shade = Shade::damaged,
                        .gap = false,
                        .bits = recorded > drawn ? recorded - drawn : std::max<std::uint64_t>(drawn, 1),
                        .block = nullptr,
                        .problem = nullptr});
    }
    return arcs;
}

// What the titles of a track's arcs begin with, and the track's bits after "of".
struct ArcTitleWords {
    std::string start;
    std::string ofTotal;
};

ArcTitleWords arcTitleWords(const TrackFacts& track, std::uint64_t total)
{
    ArcTitleWords words;
    Output startOut = memoryOutput(words.start, 64);
    print<"<title>Track %02u.%u ">(startOut, track.id.cylinder, track.id.head);
    flushOutput(startOut);
    Output totalOut = memoryOutput(words.ofTotal, 32);
    print<" of %u">(totalOut, total);
    flushOutput(totalOut);
    return words;
}

void writeArcTitle(Output& out, const TrackFacts& track, const Arc& arc, std::uint64_t first,
                   const ArcTitleWords& words)
{
    writeText(out, words.start);
    if (arc.block == nullptr) {
        const std::uint64_t read = track.blocksRead;
        print<"blocks %u-%u not read: bits %u-%u">(out, read, read + track.unreadBlocks - 1, first,
                                                   first + arc.bits - 1);
        writeText(out, words.ofTotal);
        writeStateWords(out, TrackState::damaged, track.trouble);
    } else {
        const BlockFacts& block = *arc.block;
        print<"block %u %s: bits %u-%u">(out, block.index, arc.gap ? "gap" : "data", first, first + arc.bits - 1);
        writeText(out, words.ofTotal);
        print<", descriptor @%u">(out, block.position);
        if (block.fuzzyElements != 0 && !arc.gap)
            print<", %s">(out, std::string_view(counted(block.fuzzyElements, "fuzzy element", "fuzzy elements")));
        print<" - %s">(out, shadeName(arc.shade));
        if (arc.shade == Shade::damaged) {
            writeText(out, ": ");
            writeXmlText(out, arc.problem != nullptr ? locatedWords(*arc.problem) : troubleWords(*track.trouble));
        }
    }
    writeText(out, "</title>");
}

// How much of the ring each arc takes: its bits, but a damaged arc never
// less than a sliver the eye sees, however absurd the sizes beside it.
std::vector<std::uint64_t> drawnShares(const std::vector<Arc>& arcs, std::uint64_t total)
{
    constexpr std::uint64_t sliversInATurn = 180;
    const std::uint64_t sliver = total / sliversInATurn + 1;
    std::vector<std::uint64_t> shares;
    shares.reserve(arcs.size());
    for (const Arc& arc : arcs)
        shares.push_back(arc.shade == Shade::damaged ? std::max(arc.bits, sliver) : arc.bits);
    return shares;
}

void writeTrack(Output& out, const TrackFacts& track, const Ring& ring)
{
    writeText(out, "<g class=\"track\">");
    writeTrackTitle(out, track);
    const std::vector<Arc> arcs = arcsOf(track);
    std::uint64_t total = 0;
    for (const Arc& arc : arcs)
        total += arc.bits;
    if (total == 0) {
        writeText(out, "<path");
        writeClass(out, trackShade(track), false);
        writeText(out, " d=\"");
        writeAnnulus(out, ring);
        writeText(out, "\"/></g>\n");
        return;
    }
    // The first block starts where the record says, counted in the track's bits from the index.
    const std::uint64_t circle = track.fields.Bits != 0 ? track.fields.Bits : total;
    const double start = fullTurn * static_cast<double>(track.fields.StartBits % circle) / static_cast<double>(circle);
    const std::string outerArc = arcCommand(ring.outer);
    const std::string innerArc = arcCommand(ring.inner);
    const ArcTitleWords titleWords = arcTitleWords(track, total);
    const std::vector<std::uint64_t> shares = drawnShares(arcs, total);
    std::uint64_t sharesTotal = 0;
    for (const std::uint64_t share : shares)
        sharesTotal += share;
    std::uint64_t first = 0;
    std::uint64_t drawn = 0;
    Boundary from = boundaryAt(ring, start);
    for (std::size_t index = 0; index < arcs.size(); ++index) {
        const Arc& arc = arcs[index];
        drawn += shares[index];
        const Boundary to =
            boundaryAt(ring, start + fullTurn * static_cast<double>(drawn) / static_cast<double>(sharesTotal));
        writeText(out, "<path");
        writeClass(out, arc.shade, arc.gap);
        writeText(out, " d=\"");
        writeSector(out, ring, outerArc, innerArc, from, to);
        writeText(out, "\">");
        writeArcTitle(out, track, arc, first, titleWords);
        writeText(out, "</path>");
        first += arc.bits;
        from = to;
    }
    writeText(out, "</g>\n");
}

void writeLabel(Output& out, Point at, int size, const char* anchor, bool bold, const std::string& words)
{
    writeText(out, "<text x=\"");
    writeDecimal(out, at.x);
    writeText(out, "\" y=\"");
    writeDecimal(out, at.y);
    print<"\" font-size=\"%d\"">(out, size);
    if (anchor[0] != '\0')
        print<" text-anchor=\"%s\"">(out, anchor);
    if (bold)
        writeText(out, " font-weight=\"bold\"");
    writeText(out, ">");
    writeXmlText(out, words);
    writeText(out, "</text>\n");
}

// Lines one under another, the first's baseline at `first`, the first
// `boldLines` of them bold; returns the last's baseline.
double writeLines(Output& out, Point first, int size, double lineHeight, const char* anchor, std::size_t boldLines,
                  const std::vector<std::string>& lines)
{
    double baseline = first.y;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        baseline = first.y + lineHeight * static_cast<double>(line);
        writeLabel(out, {first.x, baseline}, size, anchor, line < boldLines, lines[line]);
    }
    return baseline;
}

void writeCircle(Output& out, const char* className, Point centre, double radius)
{
    print<"<circle class=\"%s\" cx=\"">(out, className);
    writeDecimal(out, centre.x);
    writeText(out, "\" cy=\"");
    writeDecimal(out, centre.y);
    writeText(out, "\" r=\"");
    writeDecimal(out, radius);
    writeText(out, "\"/>\n");
}

// Every tenth cylinder's number on its ring at 12 o'clock, where the numbers
// stand one above another and a number as wide as ten rings stays clear of
// the next (every cylinder's where a ring is as wide as the type is high),
// over a halo that keeps it legible on any colour.
void writeCylinderTicks(Output& out, const DrawnWindow& window, Point centre, double pitch)
{
    writeText(out, "<g class=\"ticks\">");
    const std::uint32_t step = pitch >= textSize ? 1 : 10;
    for (std::uint32_t column = 0; column < window.cylinders; ++column) {
        const std::uint32_t cylinder = window.firstCylinder + column;
        if (cylinder % step != 0)
            continue;
        const double middle = discRadius - pitch * (column + 0.5);
        writeLabel(out, {centre.x, centre.y - middle + 8}, textSize, "middle", true, std::to_string(cylinder));
    }
    writeText(out, "</g>\n");
}

// "cylinder 0 at the rim, 81 at the hub", under each head's name.
std::vector<std::string> cylinderLines(const DrawnWindow& window)
{
    const std::uint64_t lastCylinder = std::uint64_t{window.firstCylinder} + std::max(window.cylinders, 1u) - 1;
    return wordLines("cylinder " + std::to_string(window.firstCylinder) + " at the rim, " +
                         std::to_string(lastCylinder) + " at the hub",
                     2 * discRadius, textSize, 2);
}

// How far the first cylinder line stands above its last.
double cylinderLinesDepth(const DrawnWindow& window)
{
    return textLineHeight * static_cast<double>(cylinderLines(window).size() - 1);
}

// Where the discs stand, under the head's name and the cylinder lines.
double discCentreYBelow(double top, const DrawnWindow& window)
{
    return top + headBelowHeading + headAboveCylinders + cylinderLinesDepth(window) + cylindersAboveDisc + discRadius;
}

void writeDisc(Output& out, const DiskFacts& disk, std::uint32_t head, Point centre)
{
    const DrawnWindow& window = disk.window;
    const double cylindersTop = centre.y - discRadius - cylindersAboveDisc - cylinderLinesDepth(window);
    print<"<g class=\"side\" id=\"head-%u\">\n">(out, head);
    writeLabel(out, {centre.x, cylindersTop - headAboveCylinders}, headSize, "middle", true,
               "Head " + std::to_string(head));
    writeLines(out, {centre.x, cylindersTop}, textSize, textLineHeight, "middle", 0, cylinderLines(window));
    writeCircle(out, "rim", centre, discRadius + 1);
    const double pitch = (discRadius - hubRadius) / window.cylinders;
    const double spacing = std::min(pitch * 0.14, 2.0);
    for (const TrackFacts& track : disk.tracks) {
        if (track.id.head != head || !window.holds(track.id))
            continue;
        const double outer = discRadius - pitch * (track.id.cylinder - window.firstCylinder);
        writeTrack(out, track, {centre, outer, outer - pitch + spacing});
    }
    writeCircle(out, "hub", centre, hubRadius - 1);
    writeCylinderTicks(out, window, centre, pitch);
    // The index, at 3 o'clock, and its word above it, clear of the rim.
    const double rim = centre.x + discRadius;
    writeText(out, "<polygon points=\"");
    writePoint(out, {rim + 2, centre.y});
    writeText(out, " ");
    writePoint(out, {rim + 16, centre.y - 8});
    writeText(out, " ");
    writePoint(out, {rim + 16, centre.y + 8});
    writeText(out, "\" fill=\"#1A1A1A\"><title>The index</title></polygon>\n");
    writeLabel(out, {rim + 4, centre.y - 14}, textSize, "", false, "index");
    writeText(out, "</g>\n");
}

// The name's lines, the headline, the verdict (in a banner when the image is
// damaged) and what the picture leaves out; returns where they end.
double writeHeading(Output& out, const DiskFacts& disk, const std::vector<std::string>& title, const std::string& words)
{
    double y = writeLines(out, {margin, 52}, titleSize, titleLineHeight, "", title.size(), title);
    y = writeLines(out, {margin, y + 38}, headlineSize, headlineLineHeight, "", 0,
                   wordLines(headline(disk), lineWidth, headlineSize, 2));
    const double verdictTop = y + 14;
    if (disk.damaged()) {
        const std::vector<std::string> lines = wordLines(words, lineWidth - 16, bannerSize, bannerLines);
        writeText(out, "<g class=\"verdict-damaged\"><title>");
        writeXmlText(out, words);
        writeText(out, "</title><rect x=\"16\" y=\"");
        writeDecimal(out, verdictTop);
        print<"\" width=\"%d\" height=\"">(out, canvasWidth - 32);
        writeDecimal(out, 41 + bannerLineHeight * static_cast<double>(lines.size() - 1));
        writeText(out, "\" fill=\"#FBE3D3\" stroke=\"#D55E00\" stroke-width=\"2\"/>\n");
        y = writeLines(out, {margin + 8, verdictTop + 29}, bannerSize, bannerLineHeight, "", 1, lines);
    } else {
        writeText(out, "<g class=\"verdict\">");
        y = writeLines(out, {margin, verdictTop + 29}, bannerSize, bannerLineHeight, "", 0,
                       wordLines(words, lineWidth, bannerSize, bannerLines));
    }
    writeText(out, "</g>\n");
    y += 12;
    if (const std::string note = undrawnNote(disk); !note.empty())
        y = writeLines(out, {margin, y + 32}, textSize, textLineHeight, "", 0,
                       wordLines(note + "; disklens --tracks lists them", lineWidth, textSize, 2)) +
            8;
    return y;
}

void writeSwatch(Output& out, Shade shade, bool gap, Point at, double width)
{
    writeText(out, "<rect");
    writeClass(out, shade, gap);
    writeText(out, " x=\"");
    writeDecimal(out, at.x);
    writeText(out, "\" y=\"");
    writeDecimal(out, at.y);
    writeText(out, "\" width=\"");
    writeDecimal(out, width);
    writeText(out, "\" height=\"22\"/>");
}

// The legend, and beside it how to read the picture; returns where the longer ends.
double writeLegend(Output& out, double legendY)
{
    writeText(out, "<g class=\"legend\">\n");
    writeLabel(out, {40, legendY}, headlineSize, "", true, "Legend: data, gap");
    double top = legendY + 16;
    for (const LegendEntry& entry : legendEntries) {
        if (entry.hasGap) {
            writeSwatch(out, entry.shade, false, {40, top}, 28);
            writeSwatch(out, entry.shade, true, {70, top}, 28);
        } else {
            writeSwatch(out, entry.shade, false, {40, top}, 58);
        }
        writeText(out, "\n");
        const std::vector<std::string> lines = wordLines(entry.words, legendTextWidth, textSize, 3);
        writeLines(out, {legendTextX, top + 19}, textSize, textLineHeight, "", 0, lines);
        top += textLineHeight * static_cast<double>(lines.size()) + legendRowGap;
    }
    writeLabel(out, {notesX, legendY}, headlineSize, "", true, "How to read it");
    double baseline = legendY + 6;
    for (const char* note : readingNotes)
        baseline = writeLines(out, {notesX, baseline + textLineHeight}, textSize, textLineHeight, "", 0,
                              wordLines(note, notesWidth, textSize, 4));
    writeText(out, "</g>\n");
    return std::max(top, baseline + 8);
}

}  // namespace

void writeSvgMap(Output& out, const DiskFacts& disk)
{
    const std::vector<std::string> title =
        fittedLines("Disklens map of " + disk.path, lineWidth, titleSize, titleLines);
    const std::string words = diskVerdict(disk, FirstProblemTrack::named);
    // The heading and the legend take as many lines as their words need, and
    // the picture's height follows from them: both are written aside first.
    std::string heading;
    Output headingOut = memoryOutput(heading, 4096);
    const DrawnWindow& window = disk.window;
    const double centreY = discCentreYBelow(writeHeading(headingOut, disk, title, words), window);
    flushOutput(headingOut);
    std::string legend;
    Output legendOut = memoryOutput(legend, 4096);
    const double height = std::ceil(writeLegend(legendOut, centreY + discRadius + 64) + 24);
    flushOutput(legendOut);

    // A browser fits the picture to its window; rsvg-convert draws it at the viewBox's size.
    writeText(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" viewBox=\"0 0 ");
    print<"%d ">(out, canvasWidth);
    writeDecimal(out, height);
    writeText(out, "\">\n<title>Disklens map of ");
    writeXmlText(out, disk.path);
    writeText(out, "</title>\n<desc>");
    writeXmlText(out, headline(disk) + ". " + words + ".");
    print<"</desc>\n<style>%s</style>\n<defs>%s</defs>\n">(out, styleSheet, hatchPatterns);
    print<"<rect width=\"%d\" height=\"">(out, canvasWidth);
    writeDecimal(out, height);
    writeText(out, "\" fill=\"#FFFFFF\"/>\n");
    writeText(out, heading);
    for (std::uint32_t side = 0; side < window.heads; ++side) {
        const double centreX = window.heads == 1 ? lonelyDiscCentreX : discCentresX[side];
        writeDisc(out, disk, window.firstHead + side, {centreX, centreY});
    }
    if (window.heads == 0)
        writeLabel(out, {lonelyDiscCentreX, centreY}, headSize, "middle", false, "No track to draw");
    writeText(out, legend);
    writeText(out, "</svg>\n");
}

}  // namespace disklens
