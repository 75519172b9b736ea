/*
 * Prints a disk's tracks as text, first as lines and then as a grid. For the lines, each row's
 * cells are formatted once into a string, which both decides whether neighbouring rows may share a
 * line and is the text printed for them. The grid is filled from the disk's own track list instead
 * of those rows, and takes only the tracks its window holds.
 */
#include "writers/pictures/track_table.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/verdict_words.h"
#include "common/version.h"
#include "common/vocabulary.h"
#include "writers/pictures/disk_summary.h"
#include "writers/pictures/track_runs.h"
#include "writers/pictures/track_shades.h"

#include <algorithm>
#include <string>
#include <vector>

namespace disklens {
namespace {

// Everything a line shows after the track's number.
std::string cellsOf(const TrackFacts* track)
{
    std::string cells;
    Output out = memoryOutput(cells, 1024);
    if (track == nullptr) {
        // The blanks take the widths of a recorded track's fields, so "missing" falls in the State
        // column.
        print<"%-20s %-10s %8s %9s %9s %9s %8s  %-8s %s">(out, "", "", "", "", "", "", "", "", "missing");
    } else {
        const std::string density = densityWords(*track);
        const BitCounts bits = track->bitCounts();
        const std::uint64_t read = track->blocksRead;
        // A track with unread blocks shows both counts: 7 read and 2 unread give "7 of 9", while 9
        // read and none unread give "9".
        const std::string blocks = track->unreadBlocks == 0
                                       ? std::to_string(read)
                                       : std::to_string(read) + " of " + std::to_string(read + track->unreadBlocks);
        const std::string fuzzy = std::to_string(track->fuzzyElements) + (track->fuzzyFlag ? ", flag" : "");
        print<"%-20s %-10s %8u %9u %9u %9u %8s  %-8s %s">(
            out, std::string_view(density), signalLabelOf(track->fields.SigType), track->fields.Size, bits.bits,
            bits.data, bits.gap, std::string_view(blocks), std::string_view(fuzzy), stateName(track->state));
        // The trouble is part of the cells, so tracks in the same state with differently worded
        // troubles do not share a line.
        if (track->trouble)
            print<": %s">(out, std::string_view(troubleWords(*track->trouble)));
    }
    flushOutput(out);
    return cells;
}

// The track right after `id` in cylinder and head order, on the window's heads.
bool follows(const DrawnWindow& window, const TrackId& id, const TrackId& next)
{
    const auto onWindowHeads = [&](const TrackId& track) {
        // The lower bound is tested first, so the subtraction cannot go below zero; subtracting
        // also avoids a sum of firstHead and heads that might overflow.
        return track.head >= window.firstHead && track.head - window.firstHead < window.heads;
    };
    if (!onWindowHeads(id) || !onWindowHeads(next))
        return false;
    // With heads 0 and 1 in the window, 12.0 is followed by 12.1, and 12.1 by 13.0.
    if (id.head + 1 < window.firstHead + std::uint64_t{window.heads})
        return next.cylinder == id.cylinder && next.head == id.head + 1;
    // The sum is made in 64 bits, so the highest cylinder number does not wrap round and get
    // cylinder 0 as its follower.
    return next.cylinder == id.cylinder + std::uint64_t{1} && next.head == window.firstHead;
}

// "12.0", or a run's "10.0-127.1 (236)".
std::string rowName(const TrackId& first, const TrackId& last, const std::string& count)
{
    if (first == last)
        return trackName(first);
    return trackName(first) + '-' + trackName(last) + " (" + count + ')';
}

// Each run of missing tracks is a line; recorded tracks that follow one
// another and agree in all but their number share one.
void writeLines(Output& out, const DiskFacts& disk)
{
    print<"%-18s %-20s %-10s %8s %9s %9s %9s %8s  %-8s %s\n">(out, "Track", "Density", "Signal", "Size", "Bits", "Data",
                                                              "Gap", "Blocks", "Fuzzy", "State");
    const std::vector<TrackRow> rows = trackRows(disk);
    std::vector<std::string> cells;
    cells.reserve(rows.size());
    for (const TrackRow& row : rows)
        cells.push_back(cellsOf(row.track));
    const auto joins = [&](std::size_t row, std::size_t next) {
        // A run of missing tracks joins nothing, as its row already stands for the whole run.
        // Comparing neighbours is enough: if each row's cells equal those of the row before, they
        // all equal the first row's, the only ones printed.
        return rows[row].track != nullptr && rows[next].track != nullptr &&
               follows(disk.window, rows[row].first, rows[next].first) && cells[next] == cells[row];
    };
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last + 1 < rows.size() && joins(last, last + 1))
            ++last;
        // A missing run brings its own ends and count. A recorded group is named from its first
        // and last rows and counted by index: rows 3 to 5 give 5 - 3 + 1 = 3 tracks.
        const std::string name = rows[first].track == nullptr
                                     ? rowName(rows[first].first, rows[first].last, trackCount(rows[first]))
                                     : rowName(rows[first].first, rows[last].first, std::to_string(last - first + 1));
        print<"%-18s %s\n">(out, std::string_view(name), std::string_view(cells[first]));
        first = last + 1;
    }
}

void writeGrid(Output& out, const DiskFacts& disk)
{
    const DrawnWindow& window = disk.window;
    if (window.cylinders == 0) {
        print<"\nNo track to show in a grid\n">(out);
        return;
    }
    // Cylinder numbers every ten columns, and the last digit of each.
    std::string tens(window.cylinders, ' ');
    std::string units(window.cylinders, ' ');
    for (std::uint32_t column = 0; column < window.cylinders; ++column) {
        const std::uint32_t cylinder = window.firstCylinder + column;
        units[column] = static_cast<char>('0' + cylinder % 10);
        if (cylinder % 10 == 0) {
            const std::string number = std::to_string(cylinder);
            // A number that would pass the right edge is cut to the columns left: with cylinders 0
            // to 80, column 80 has room for one character, so "80" shows as "8".
            const std::size_t room = std::min(number.size(), tens.size() - column);
            tens.replace(column, room, number, 0, room);
        }
    }
    std::vector<std::string> rows(window.heads, std::string(window.cylinders, ' '));
    std::uint64_t placed = 0;
    for (const TrackFacts& track : disk.tracks) {
        // The test must come before the indexing below, which subtracts the window's first head
        // and cylinder and would reach outside the rows for a track elsewhere.
        if (window.holds(track.id)) {
            rows[track.id.head - window.firstHead][track.id.cylinder - window.firstCylinder] =
                shadeRowOf(trackShade(track)).symbol;
            ++placed;
        }
    }

    print<"\nCylinders across, heads down:\n">(out);
    // Drops the blanks after the last number. The string can become empty, when no cylinder in the
    // window is a multiple of ten, so emptiness is tested before back().
    while (!tens.empty() && tens.back() == ' ')
        tens.pop_back();
    print<"%-10s%s\n">(out, "", std::string_view(tens));
    print<"%-10s%s\n">(out, "", std::string_view(units));
    for (std::uint32_t row = 0; row < window.heads; ++row)
        print<"Head %-5u%s\n">(out, window.firstHead + row, std::string_view(rows[row]));
    print<"Key:">(out);
    for (const ShadeRow& shade : shadeRows)
        print<"%s%c %s">(out, shade.shade == Shade::intact ? " " : "  ", shade.symbol, shade.word);
    // Blanks are explained only when some cell stayed blank: 80 cylinders by 2 heads make 160
    // cells, so 159 placed tracks leave one.
    if (placed < std::uint64_t{window.cylinders} * window.heads)
        print<"  (blank) no track, none expected">(out);
    print<"\n">(out);
    if (undrawnTracks(disk).any())
        print<"Only the %s fit in the grid; the lines above list every track\n">(out,
                                                                                 std::string_view(windowWords(disk)));
}

}  // namespace

void writeTrackTable(Output& out, const DiskFacts& disk)
{
    print<"%s - Tracks of file %s\n">(out, bannerText, std::string_view(printablePath(disk.path)));
    print<"%s\n%s\n">(out, std::string_view(headline(disk)), std::string_view(diskVerdict(disk)));
    if (const std::string note = undrawnNote(disk); !note.empty())
        print<"%s\n">(out, std::string_view(note));
    print<"\n">(out);
    writeLines(out, disk);
    writeGrid(out, disk);
}

}  // namespace disklens
