// The words and JSON names of what the disk model finds, which every report
// writes at its edge: --check's lines and JSON, the pictures' headlines and
// states, --diff's lines. One table a vocabulary, so that each word is
// written once.
#pragma once

#include "common/listener.h"
#include "common/output.h"
#include "common/verdict_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disklens {

const char* wordOf(Verdict verdict);      // "OK", "NOTES", "DAMAGED", "UNREADABLE"
const char* jsonNameOf(Verdict verdict);  // "ok", "notes", "damaged", "unreadable"

// What became of an image since an earlier check, as its JSON names it:
// "unchanged", "new", "moved", "content_changed", "container_changed".
const char* jsonNameOf(ChangeKind kind);
// As a --check line says it: "new", "moved from", "content changed", ...
const char* wordsOf(ChangeKind kind);

// One lower-case word: "intact", "damaged", ...
const char* stateName(TrackState state);

// As the JSON of a check names the rule or note: "missing_tracks", "fuzzy_elements", ...
const char* jsonNameOf(FindingKind kind);

// A track as every report names it: "12.0", as the listing's Track= shows it.
std::string trackName(const TrackId& track);
void writeTrackName(Output& out, const TrackId& track);

// "1 track", "2 tracks"
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);
// The ending of a noun that counts `count` things of which the plural adds an s: "" for 1, "s" for others.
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
