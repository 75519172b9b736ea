// The words and JSON names of what the disk model finds, which every report
// writes at its edge: --check's lines and JSON, the pictures' headlines and
// states, --diff's lines. One table a vocabulary, so that each word is
// written once.
#pragma once

#include "common/listener.h"
#include "common/output.h"
#include "common/verdict_facts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disklens {

struct VerdictRow {
    Verdict verdict;
    const char* word;      // "OK", as every text says it
    const char* jsonName;  // "ok"
};

// In the order of Verdict.
inline constexpr std::array<VerdictRow, 4> verdictRows = {{
    {Verdict::ok, "OK", "ok"},
    {Verdict::notes, "NOTES", "notes"},
    {Verdict::damaged, "DAMAGED", "damaged"},
    {Verdict::unreadable, "UNREADABLE", "unreadable"},
}};

const char* wordOf(Verdict verdict);      // "OK", "NOTES", "DAMAGED", "UNREADABLE"
const char* jsonNameOf(Verdict verdict);  // "ok", "notes", "damaged", "unreadable"
// The verdict of a JSON name; none for a name that is none.
std::optional<Verdict> verdictNamed(std::string_view jsonName);

// What became of an image since an earlier check.
struct ChangeRow {
    ChangeKind kind;
    const char* jsonName;    // "content_changed"
    const char* words;       // as a --check line says it: "content changed", "moved from"
    const char* countWords;  // as a count of them says it: "content changed", "moved"
};

// In the order of ChangeKind.
inline constexpr std::array<ChangeRow, 5> changeRows = {{
    {ChangeKind::unchanged, "unchanged", "unchanged", "unchanged"},
    {ChangeKind::added, "new", "new", "new"},
    {ChangeKind::moved, "moved", "moved from", "moved"},
    {ChangeKind::contentChanged, "content_changed", "content changed", "content changed"},
    {ChangeKind::containerChanged, "container_changed", "container changed", "container changed"},
}};

const char* jsonNameOf(ChangeKind kind);
// As a --check line says it: "new", "moved from", "content changed", ...
const char* changeWords(ChangeKind kind);
// As a count of them says it: "new", "moved", "content changed", ...
const char* changeCountWords(ChangeKind kind);
// The change kind of a JSON name; none for a name that is none.
std::optional<ChangeKind> changeKindNamed(std::string_view jsonName);

// One lower-case word: "intact", "damaged", ...
const char* stateName(TrackState state);

struct ShadeRow {
    Shade shade;
    const char* word;  // one lower-case word, which is also the map's class name
    char symbol;       // its character in the track grid
};

// In the order of Shade, which is the order of the grid's key.
inline constexpr std::array<ShadeRow, 7> shadeRows = {{
    {Shade::intact, "intact", '#'},
    {Shade::fuzzy, "fuzzy", 'F'},
    {Shade::protection, "protection", 'P'},
    {Shade::noise, "noise", '~'},
    {Shade::unformatted, "unformatted", '-'},
    {Shade::damaged, "damaged", 'X'},
    {Shade::missing, "missing", '.'},
}};

const ShadeRow& shadeRowOf(Shade shade);
// One lower-case word: "intact", "fuzzy", "protection", ...
const char* shadeName(Shade shade);

// The grid's symbols, one a cell: the shade's, ' ' where there is no track,
// '?' for a shade this version does not know.
std::string gridSymbols(const TrackGrid& grid);
// The cell a symbol stands for; none for a byte that is no symbol (a control, not ASCII).
std::optional<GridCell> gridCellOf(char symbol);

// As the JSON of a check names the rule or note: "missing_tracks", "fuzzy_elements", ...
const char* jsonNameOf(FindingKind kind);

// A track as every report names it: "12.0", as the listing's Track= shows it.
std::string trackName(const TrackId& track);
void appendTrackName(std::string& words, const TrackId& track);
void writeTrackName(Output& out, const TrackId& track);

// The word that agrees with `count`: `one` for 1, `many` for any other
// count ("track" or "tracks", "differs" or "differ"). Every plural is made by it.
const char* forCount(std::uint64_t count, const char* one, const char* many);
// "1 track", "2 tracks"
std::string counted(std::uint64_t count, const char* one, const char* many);
// The ending of a noun whose plural adds an s: "" for 1, "s" for others.
const char* pluralEnding(std::uint64_t count);

// As the report shows it: "40 tracks missing: 40.0-79.1", "fuzzy elements on track 00.1".
std::string findingWords(const Finding& finding);

// The listing's words of a problem, with where it lies when the words do not
// say it: "invalid CRC in DATA record (block @762)".
std::string locatedWords(const Problem& problem);

// What damages a track: its first problem, located, or the rule it breaks.
std::string troubleWords(const TrackTrouble& trouble);

// Why a file is no image, or could not be read: "not a VQD image: it is empty".
std::string unreadableWords(const Unreadable& unreadable);

// The damage an image's end shows, which the listing ends on in silence: a
// file that ends inside a record header that is not all zeros, or nonzero
// bytes after a record id that begins with a zero byte. Empty for any other
// end, padding among them.
std::string endWords(const ImageEnd& end);

// Why reading ended before the end of the image, in --check's words where it
// has them; empty when it did not. `stopping` is the problem that stopped it.
std::string stoppedEarlyWords(const ImageEnd& end, const std::optional<Problem>& stopping);

}  // namespace disklens
