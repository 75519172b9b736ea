// The tool as the fuzz targets run it: each listing, the verdict, the
// pictures, the hex dump writers and the command line, on bytes in memory.
// The one place the targets reach into src/, so that a move of its headers
// touches only tool_runs.cpp.
#pragma once

#include "checks/fuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct Listed {
    std::string text;
    std::string diagnostics;  // the alarms
};

enum class Source { memory, pipe };

// Each listing is written into the caller's `listed` or `json`, emptied
// first: a target that keeps it from input to input keeps its capacity, and
// no input pays again for growing hundreds of KiB of text.

// The text listing; from a pipe, the image is read through fileInput with no known size.
void listText(const vqdbuild::FuzzInput& input, Listed& listed, Source source = Source::memory);
void listJson(const vqdbuild::FuzzInput& input, std::string& json);
// Whether the JSON listing is `json` once more, compared as it is written.
bool listsJsonAs(const vqdbuild::FuzzInput& input, std::string_view json);

// The listing of what a check reads: the image with -d -i, under a fixed
// path, every stream read from the block's bytes as the file stores them
// (the listing proper converts each descriptor in place before its streams,
// so a stream that points into the descriptors reads them in host order).
void listAsChecked(std::span<const std::uint8_t> image, Listed& listed);

// The one model's judgement, read once: the verdict --check gives, and
// whether the track model that --tracks and --map draw calls the image damaged.
struct Judgement {
    std::string verdict;
    bool modelDamaged;  // DiskFacts::damaged()
};
Judgement judgeImage(std::span<const std::uint8_t> image);

// A profile from outside, read and, when it is one, `image` judged by it as
// --check --profile judges: its words and JSON, and whether the verdict is
// the one the image gets without the profile.
struct ProfileRun {
    bool accepted = false;
    std::string refusal;  // why it is no profile
    std::string words;    // the --check line's part
    std::string json;     // the verdict object's part
    bool verdictKept = false;
};
ProfileRun judgeByProfileText(std::string_view profile, std::span<const std::uint8_t> image);

// Up to 2^64 declared tracks and the recorded ones outside their range.
__extension__ using TrackCount = unsigned __int128;

struct Pictures {
    bool damaged;  // the track model's DiskFacts::damaged()
    // Every track the table lists: each recorded one, and every other track of INFO's range.
    TrackCount listedTracks;
    std::size_t drawnTracks;  // the model's tracks inside the map's window, missing ones too
    std::string table;        // --tracks
    std::string svg;          // --map
};

// Into `pictures`, whose texts are emptied first, as the listings are.
void drawPictures(std::string_view path, std::span<const std::uint8_t> image, Pictures& pictures);

// --diff of two images in memory, as its word: "IDENTICAL", "SAME" or
// "DIFFERENT"; "TROUBLE" when one is not an image. The blocks are compared
// as --diff compares them, the images read one after the other, each into
// the model that gives its verdict ("OK", "NOTES", "DAMAGED" or
// "UNREADABLE"), as --check judges it.
struct Compared {
    std::string word;
    std::string firstVerdict;
    std::string secondVerdict;
};
Compared compareImages(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// The content digest --check --digest gives; empty when the image is not
// one. Hashed as a check of many images hashes, or as one of a single image.
enum class Hashing { ownThread, callersThread };
std::string contentDigest(std::span<const std::uint8_t> image, Hashing hashing);

enum class HexWriter { portable, ssse3 };
std::string hexDumped(HexWriter writer, std::span<const std::uint8_t> bytes, std::uint64_t offset);

// The report page of `text` read as a saved check report, or nothing with
// `refusal` set to why it is not one; `accepted` says whether the tool's
// JSON reader took the whole text as one JSON value, `images` how many
// images the page shows.
std::optional<std::string> reportPage(std::string_view text, std::string& refusal, bool& accepted, std::size_t& images);

// `text` read as the earlier report of --against and compared with a check
// that finds every other earlier image under its path, a moved copy of each
// of the rest, and a folder read or not by the parity of each path's length:
// why every earlier image is not exactly one of seen, gone and unseen, or
// empty; nothing when the report is refused.
std::optional<std::string> earlierAccounting(std::string_view text);

// The program name comes first.
int runTool(std::vector<std::string>& arguments, std::FILE* standardOutput, std::FILE* standardError);

// The command line read as runCommand reads it, its usage errors written to
// `diagnostics`; when it is taken, what its mode writes of `image` under its
// first path, all in memory: the listing (text or JSON, alarms apart), the
// table, the map, the help or the version. The modes that need their files
// (--check, --diff, --report, --profile-of) are only read.
struct CommandRead {
    bool taken = false;
    int usageStatus = 0;  // of a refusal: the status runCommand gives for the mode the arguments chose
    std::string diagnostics;
    std::string output;
    std::string alarms;
};
// Into `read`, whose texts are emptied first, as the listings are.
void readCommand(std::vector<std::string>& arguments, std::span<const std::uint8_t> image, CommandRead& read);

// The exit statuses the README gives.
bool isListingStatus(int status);       // 0, 1, 2
bool isCheckStatus(int status);         // 0 to 4
bool isCheckAgainstStatus(int status);  // 0 to 5: --check --against

}  // namespace fuzzing
