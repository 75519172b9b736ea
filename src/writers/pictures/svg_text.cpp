#include "writers/pictures/svg_text.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace disklens {
namespace {

// A well-formed character XML allows: not U+FFFE or U+FFFF.
Utf8Sequence xmlCharacter(std::string_view text, std::size_t index)
{
    const Utf8Sequence sequence = decodeUtf8(text, index);
    if (sequence.codePoint == 0xFFFE || sequence.codePoint == 0xFFFF)
        return {0, 0};
    return sequence;
}

// How wide a character is, in ems of the map's bold type: DejaVu Sans Bold's
// glyphs in a few classes, each a little wider than its widest glyph, so that
// a text fitted by it has room to spare in the picture.
double characterWidth(std::string_view text, std::size_t index, std::size_t length)
{
    constexpr std::string_view narrow = " '!(),-./:;I[\\]fijl|";
    constexpr std::string_view widest = "MWmw%@";
    if (length > 1)
        return 1.0;  // a character beyond ASCII: as wide as the widest scripts
    const char character = text[index];
    if (narrow.find(character) != std::string_view::npos)
        return 0.5;
    if (widest.find(character) != std::string_view::npos)
        return 1.11;
    if ((character >= 'A' && character <= 'Z') ||
        std::string_view("#&+<=>^~").find(character) != std::string_view::npos)
        return 0.9;
    return 0.75;
}

// Where a line may end: best after a folder, else after a word.
enum class BreakKind { none, word, folder };

BreakKind breakAfter(char character)
{
    if (character == '/' || character == '\\')
        return BreakKind::folder;
    return std::string_view(" -_.").find(character) != std::string_view::npos ? BreakKind::word : BreakKind::none;
}

// A character of a text as it shows: where it starts in the text, and how
// wide it is in pixels.
struct Character {
    std::size_t start;
    double width;
};

// Each character of `shown`, which printablePath made; broken UTF-8 shows as '?', one to a byte.
std::vector<Character> measured(const std::string& shown, double size)
{
    std::vector<Character> characters;
    for (std::size_t index = 0; index < shown.size();) {
        const auto byte = static_cast<std::uint8_t>(shown[index]);
        const std::size_t length = byte < 0x80 ? 1 : std::max<std::size_t>(xmlCharacter(shown, index).length, 1);
        characters.push_back({index, size * characterWidth(shown, index, length)});
        index += length;
    }
    return characters;
}

void writeEntity(Output& out, std::uint8_t byte)
{
    switch (byte) {
    case '&':
        print<"&amp;">(out);
        return;
    case '<':
        print<"&lt;">(out);
        return;
    case '>':
        print<"&gt;">(out);
        return;
    case '"':
        print<"&quot;">(out);
        return;
    default:
        print<"&apos;">(out);
        return;
    }
}

}  // namespace

void writeXmlText(Output& out, std::string_view text)
{
    // Control bytes and C1 controls become '?' here, as in every path the tool shows.
    const std::string shown = printablePath(text);
    std::size_t run = 0;  // start of the bytes that go out as they are
    const auto flushRun = [&](std::size_t end) { writeText(out, std::string_view(shown).substr(run, end - run)); };
    for (std::size_t index = 0; index < shown.size();) {
        const auto byte = static_cast<std::uint8_t>(shown[index]);
        const bool special = byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\'';
        if (!special && byte >= 0x20 && byte < 0x7F) {
            ++index;
            continue;
        }
        flushRun(index);
        if (special) {
            writeEntity(out, byte);
            ++index;
        } else if (const Utf8Sequence character = xmlCharacter(shown, index); character.length != 0) {
            print<"&#x%X;">(out, character.codePoint);
            index += character.length;
        } else {
            writeText(out, "?");
            ++index;
        }
        run = index;
    }
    flushRun(shown.size());
}

namespace {

// A text made printable, measured character by character.
struct MeasuredText {
    std::string shown;
    std::vector<Character> characters;

    MeasuredText(std::string_view text, double size) : shown(printablePath(text)), characters(measured(shown, size)) {}
    // The byte where character `character` starts; the text's end past the last.
    std::size_t startOf(std::size_t character) const
    {
        return character < characters.size() ? characters[character].start : shown.size();
    }
    std::string between(std::size_t first, std::size_t end) const
    {
        return shown.substr(startOf(first), startOf(end) - startOf(first));
    }
    bool isBlank(std::size_t character) const { return shown[characters[character].start] == ' '; }
};

// Where the line that starts at character `first` ends: as far as `width`
// goes, then back to the last break after a folder, or failing that after a
// word, in the line's second half; at least one character.
std::size_t fittedLineEnd(const MeasuredText& text, std::size_t first, double width)
{
    const std::vector<Character>& characters = text.characters;
    double used = 0;
    std::size_t end = first;
    std::array<std::size_t, 3> lastBreak{};  // by BreakKind, in the line's second half
    while (end < characters.size() && used + characters[end].width <= width) {
        used += characters[end].width;
        if (used >= width / 2)
            lastBreak[static_cast<std::size_t>(breakAfter(text.shown[characters[end].start]))] = end + 1;
        ++end;
    }
    if (end < characters.size()) {
        const std::size_t folder = lastBreak[static_cast<std::size_t>(BreakKind::folder)];
        const std::size_t word = lastBreak[static_cast<std::size_t>(BreakKind::word)];
        end = folder != 0 ? folder : word != 0 ? word : end;
    }
    return std::max(end, first + 1);  // a character wider than the line still takes one
}

// The first character of the end that fits on one line after "...", from
// character `rest` on: from a folder's slash on, where one lies in the first
// half of what is kept. `rest` itself when nothing fits.
std::size_t keptTail(const MeasuredText& text, std::size_t rest, double width, double size)
{
    const std::vector<Character>& characters = text.characters;
    double used = 3 * size * characterWidth(".", 0, 1);
    std::size_t tail = characters.size();
    while (tail > rest && used + characters[tail - 1].width <= width)
        used += characters[--tail].width;
    if (tail == rest)
        return tail;
    double dropped = 0;
    for (std::size_t next = tail; next < characters.size() && dropped < used / 2; ++next) {
        dropped += characters[next].width;
        if (breakAfter(text.shown[characters[next].start]) == BreakKind::folder)
            return next;
    }
    return tail;
}

// The last line a word wrap may take, from character `first` with `end`
// fitting `used`: as many whole words as leave room for " ...".
std::string lastWordLine(const MeasuredText& text, std::size_t first, std::size_t end, double used, double width,
                         double size)
{
    const double ellipsis = size * (characterWidth(" ", 0, 1) + 3 * characterWidth(".", 0, 1));
    while (end > first && used + ellipsis > width)
        used -= text.characters[--end].width;
    std::size_t cut = end;
    while (cut > first && !text.isBlank(cut))
        --cut;
    return text.between(first, cut > first ? cut : end) + " ...";
}

}  // namespace

std::vector<std::string> fittedLines(std::string_view text, double width, double size, std::size_t maxLines)
{
    const MeasuredText measuredText(text, size);
    std::vector<std::string> lines;
    std::vector<std::size_t> lineStarts;  // in characters
    for (std::size_t first = 0; first < measuredText.characters.size();) {
        const std::size_t end = fittedLineEnd(measuredText, first, width);
        lineStarts.push_back(first);
        lines.push_back(measuredText.between(first, end));
        first = end;
    }
    if (lines.size() <= maxLines)
        return lines;
    // The first lines, then "..." and the end: where a path names its file.
    const std::size_t kept = maxLines - 1;
    const std::size_t rest = lineStarts[kept];
    const std::size_t tail = keptTail(measuredText, rest, width, size);
    lines.resize(kept);
    std::string& last = lines.emplace_back(tail > rest ? "..." : "");
    last.append(measuredText.shown, measuredText.startOf(tail));
    return lines;
}

std::vector<std::string> wordLines(std::string_view text, double width, double size, std::size_t maxLines)
{
    const MeasuredText measuredText(text, size);
    const std::vector<Character>& characters = measuredText.characters;
    std::vector<std::string> lines;
    for (std::size_t first = 0; first < characters.size();) {
        double used = 0;
        std::size_t end = first;
        std::size_t blank = first;  // the last blank after the line's first character, if any
        while (end < characters.size() && used + characters[end].width <= width) {
            if (measuredText.isBlank(end) && end > first)
                blank = end;
            used += characters[end].width;
            ++end;
        }
        if (end == characters.size()) {
            lines.push_back(measuredText.shown.substr(measuredText.startOf(first)));
            break;
        }
        if (lines.size() + 1 >= maxLines) {
            lines.push_back(lastWordLine(measuredText, first, end, used, width, size));
            break;
        }
        end = blank > first ? blank : std::max(end, first + 1);  // a word wider than the line is broken
        lines.push_back(measuredText.between(first, end));
        first = end;
        while (first < characters.size() && measuredText.isBlank(first))
            ++first;
    }
    return lines;
}

char* formatDecimal(char* text, double value)
{
    // Far past any canvas, and small enough for a 32-bit long.
    constexpr double largest = 1e8;
    const double bounded = value > 0 ? std::min(value, largest) : 0.0;
    // At most 10^9 tenths: 32-bit digits, cheaper than 64-bit ones.
    const auto tenths = static_cast<std::uint32_t>(std::lrint(bounded * 10));
    const std::uint32_t whole = tenths / 10;
    const auto fraction = static_cast<unsigned>(tenths % 10);
    char* next = text + formatting::decimalLength(whole);
    formatting::putDecimalEndingAt(next, whole);
    if (fraction != 0) {
        *next++ = '.';
        *next++ = static_cast<char>('0' + fraction);
    }
    return next;
}

void writeDecimal(Output& out, double value)
{
    // Straight into the buffer: a map writes many numbers an arc.
    char* const start = reserveOutput(out, 24);
    commitOutput(out, static_cast<std::size_t>(formatDecimal(start, value) - start));
}

}  // namespace disklens
