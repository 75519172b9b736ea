/*
 * Prepares text for the report page in two steps. shownText first replaces what is malformed or
 * invisible, then writeHtmlText or writeScriptText escapes the result for the place where it goes.
 * The escaping functions do not repeat the first step, so they expect text that has been through
 * it. Both copy unchanged stretches whole and interrupt them only where a character needs
 * replacing.
 */
#include "writers/html/html_text.h"

#include "common/format.h"
#include "common/utf8.h"

#include <algorithm>

namespace disklens {

namespace {

// The characters that change how text around them is shown but show
// nothing themselves: the format and bidirectional controls. A name with
// one would read as another ("gpj.exe" reversed into "exe.jpg").
bool isInvisibleControl(std::uint32_t codePoint)
{
    return (codePoint >= 0x200B && codePoint <= 0x200F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

}  // namespace

std::string shownText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        const Utf8Sequence sequence = decodeUtf8(text, index);
        // A length of zero marks a byte that does not decode. It is replaced alone and the next
        // byte is tried afresh, so "a", FF, "b" keeps both letters around one U+FFFD.
        std::uint32_t codePoint = sequence.length != 0 ? sequence.codePoint : 0xFFFD;
        // A line feed, 0A, becomes U+240A. DEL does not follow that sum and has its own picture,
        // U+2421.
        if (codePoint < 0x20)
            codePoint += 0x2400;
        else if (codePoint == 0x7F)
            codePoint = 0x2421;
        else if (codePoint >= 0x80 && codePoint < 0xA0)
            codePoint = 0xFFFD;
        if (isInvisibleControl(codePoint)) {
            shown += "\u2039U+";
            // Four digits are enough, as the controls tested for all lie below 10000 hex. For
            // U+202E the shifts 12, 8, 4 and 0 give 2, 0, 2 and E.
            for (int shift = 12; shift >= 0; shift -= 4)
                shown += "0123456789ABCDEF"[codePoint >> shift & 15];
            shown += "\u203A";
            index += sequence.length;
            continue;
        }
        // An unchanged character is copied as its original bytes; a replaced one has to be encoded
        // anew.
        if (sequence.length != 0 && codePoint == sequence.codePoint)
            shown.append(text.substr(index, sequence.length));
        else
            appendUtf8(shown, codePoint);
        // At least one byte forward, or a byte that does not decode would hold the loop forever.
        index += std::max<std::size_t>(sequence.length, 1);
    }
    return shown;
}

void writeHtmlText(Output& out, std::string_view shown)
{
    // The first byte not yet written. For "a<b" the writes are "a", "&lt;" and "b".
    std::size_t start = 0;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const char* reference = nullptr;
        switch (shown[index]) {
        case '&':
            reference = "&amp;";
            break;
        case '<':
            reference = "&lt;";
            break;
        case '>':
            reference = "&gt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        case '\'':
            reference = "&#39;";
            break;
        default:
            // Continues the outer loop, so an ordinary character stays in the pending stretch.
            continue;
        }
        writeText(out, shown.substr(start, index - start));
        writeText(out, reference);
        start = index + 1;
    }
    writeText(out, shown.substr(start));
}

void writeScriptString(Output& out, std::string_view shown)
{
    writeText(out, "\"");
    writeScriptText(out, shown);
    writeText(out, "\"");
}

// A line separator is recognised only when its three bytes are in the same view, so a string
// written in pieces must not be cut inside a character.
void writeScriptText(Output& out, std::string_view shown)
{
    std::size_t start = 0;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const auto byte = static_cast<unsigned char>(shown[index]);
        // E2 80 A8 and E2 80 A9 are U+2028 and U+2029 in UTF-8; the length is tested before the
        // two later bytes are read.
        const bool lineSeparator = byte == 0xE2 && index + 2 < shown.size() &&
                                   static_cast<unsigned char>(shown[index + 1]) == 0x80 &&
                                   (static_cast<unsigned char>(shown[index + 2]) == 0xA8 ||
                                    static_cast<unsigned char>(shown[index + 2]) == 0xA9);
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '<' && byte != '>' && byte != '&' && !lineSeparator)
            continue;
        writeText(out, shown.substr(start, index - start));
        if (lineSeparator) {
            print<"\\u%04x">(
                out, static_cast<unsigned>(static_cast<unsigned char>(shown[index + 2]) == 0xA8 ? 0x2028 : 0x2029));
            // With the loop's own step this passes all three bytes, and `start` below is then set
            // behind them.
            index += 2;
        } else if (byte == '"' || byte == '\\') {
            const char escaped[] = {'\\', static_cast<char>(byte), '\0'};
            writeText(out, escaped);
        } else {
            print<"\\u%04x">(out, static_cast<unsigned>(byte));
        }
        start = index + 1;
    }
    writeText(out, shown.substr(start));
}

}  // namespace disklens
