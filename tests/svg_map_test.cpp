// The SVG map: where its arcs lie, what a damaged disk looks like in it, what
// text it may hold, and how large it grows.
#include "map_capture.h"
#include "test_files.h"

#include "builder/image_builder.h"
#include "checks/listing_checks.h"
#include "examples/benchmark_image.h"
#include "examples/damaged_floppy.h"
#include "examples/example_images.h"
#include "examples/hostile_images.h"
#include "writers/pictures/svg_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

std::string count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return std::to_string(found);
}

// The path whose title begins with `title`.
std::string pathTitled(const std::string& svg, const std::string& title)
{
    const std::size_t titleAt = svg.find("<title>" + title);
    if (titleAt == std::string::npos)
        return "no path titled " + title;
    const std::size_t pathAt = svg.rfind("<path", titleAt);
    return svg.substr(pathAt, titleAt - pathAt);
}

Descriptor withSync(std::uint32_t bits)
{
    return {.BlkBits = bits, .dataStream = stream({dataElement(1, {0x44, 0x89})})};
}

// True when `svg` holds an attribute that would run a script: " on" and letters up to '='.
bool holdsEventAttribute(const std::string& svg)
{
    for (std::size_t at = svg.find(" on"); at != std::string::npos; at = svg.find(" on", at + 1)) {
        std::size_t end = at + 3;
        while (end < svg.size() && std::isalpha(static_cast<unsigned char>(svg[end])) != 0)
            ++end;
        if (end < svg.size() && svg[end] == '=')
            return true;
    }
    return false;
}

TEST(SvgMap, ArcsStartAtTheTrackStartAndRunClockwiseFromTheIndex)
{
    // One head: the disc is centred at (820, 598) with a radius of 345 and a
    // hub of 72, so each of the two rings is 136.5 wide, less 2 between them.
    // Track 00.0 starts a quarter turn after the index, at 6 o'clock; its
    // first block takes a quarter turn, its second the rest.
    const Bytes image = join({
        record("INFO", infoBody({.Encoder = 2, .MaxCyl = 1, .MaxHead = 0})),
        record("IMGE",
               imageBody({.Size = 1, .StartBits = 50, .DataBits = 200, .Bits = 200, .BlockCnt = 2, .DataID = 1})),
        dataRecord(dataBlock({withSync(50), withSync(150)}), 1),
        record("IMGE", imageBody({.Cyl = 1, .Size = 1, .DataBits = 100, .Bits = 100, .BlockCnt = 1, .DataID = 2})),
        dataRecord(dataBlock({withSync(100)}), 2),
    });
    const std::string svg = svgMapOf(diskOf(image));
    EXPECT_EQ(pathTitled(svg, "Track 00.0 block 0 data: bits 0-49 of 200, descriptor @204 - intact"),
              "<path class=\"intact\" d=\"M820,943A345,345 0 0 1 475,598L609.5,598A210.5,210.5 0 0 0 820,808.5Z\">");
    EXPECT_EQ(pathTitled(svg, "Track 00.0 block 1 data: bits 50-199 of 200, descriptor @236 - intact"),
              "<path class=\"intact\" d=\"M475,598A345,345 0 1 1 820,943L820,808.5A210.5,210.5 0 1 0 609.5,598Z\">");
    // Cylinder 1 inside cylinder 0; a track of one block is a whole ring.
    EXPECT_EQ(pathTitled(svg, "Track 01.0 block 0 data: bits 0-99 of 100, descriptor @386 - intact"),
              "<path class=\"intact\" d=\"M1028.5,598A208.5,208.5 0 1 1 611.5,598A208.5,208.5 0 1 1 1028.5,598Z"
              "M894,598A74,74 0 1 0 746,598A74,74 0 1 0 894,598Z\">");
    EXPECT_NE(svg.find("<g class=\"track\"><title>Track 00.0: Auto, 2us-cell, Size 1, 200 bits (200 data, 0 gap), 2 "
                       "blocks, starts at bit 50 - intact</title>"),
              std::string::npos);
}

// Beside a block of absurd size, a damaged block of a few bits would be a
// sliver no one sees: it is drawn at least two degrees wide.
TEST(SvgMap, DamageShowsHoweverAbsurdTheSizesBesideIt)
{
    const Bytes image = join({
        record("INFO", infoBody({.Encoder = 2, .MaxCyl = 0, .MaxHead = 0})),
        record("IMGE", imageBody({.Size = 1, .DataBits = 0x7FFFFFF0, .Bits = 0x7FFFFFF0, .BlockCnt = 2, .DataID = 1})),
        dataRecord(dataBlock({withSync(0x7FFFFFE0), {.BlkBits = 16, .DataOfs = 0x10000}}), 1),
    });
    const std::string path = pathTitled(svgMapOf(diskOf(image)), "Track 00.0 block 1 data:");
    ASSERT_TRUE(path.starts_with("<path class=\"damaged\" d=\"M")) << path;
    // The outer arc from its first point to its last, on a circle of radius 345.
    double fromX = 0;
    double fromY = 0;
    double toX = 0;
    double toY = 0;
    ASSERT_EQ(std::sscanf(path.c_str(), "<path class=\"damaged\" d=\"M%lf,%lfA345,345 0 0 1 %lf,%lf", &fromX, &fromY,
                          &toX, &toY),
              4)
        << path;
    EXPECT_GT(std::hypot(toX - fromX, toY - fromY), 2 * 345 * std::sin(0.99 * 3.14159265358979 / 180)) << path;
}

TEST(SvgMap, TheDamagedExampleShowsEveryTrackAndItsDamage)
{
    const ExampleImage example = damagedFloppy();
    const DiskFacts disk = diskOf(example.bytes, "examples/" + example.name);
    const std::string svg = svgMapOf(disk);

    // 80 cylinders of two tracks recorded, but for one missing one, and INFO's
    // two cylinders more: 164 rings, 5 of them missing.
    EXPECT_EQ(count(svg, "<g class=\"track\">"), "164");
    EXPECT_EQ(count(svg, "<path class=\"missing\""), "5");
    EXPECT_NE(svg.find("<g class=\"verdict-damaged\"><title>DAMAGED: 5 problems, 6 damaged tracks"), std::string::npos);
    // The banner names the track of the first problem as the table writes it, and its place in the file.
    EXPECT_NE(svg.find(", first problem on track 10.1 at 27663: invalid CRC in DATA record (block @27663)</title>"),
              std::string::npos);

    // A broken stream damages its block and no other.
    EXPECT_TRUE(pathTitled(svg, "Track 20.0 block 4 data:").starts_with("<path class=\"damaged\""));
    EXPECT_TRUE(pathTitled(svg, "Track 20.0 block 4 gap:").starts_with("<path class=\"damaged gap\""));
    EXPECT_TRUE(pathTitled(svg, "Track 20.0 block 3 data:").starts_with("<path class=\"intact\""));
    // A wrong block checksum damages every block of its track.
    EXPECT_TRUE(pathTitled(svg, "Track 10.1 block 0 data:").starts_with("<path class=\"damaged\""));
    EXPECT_TRUE(pathTitled(svg, "Track 10.1 block 10 data:").starts_with("<path class=\"damaged\""));
    // What could not be read is drawn as damaged.
    EXPECT_TRUE(pathTitled(svg, "Track 70.0 blocks 3-10 not read:").starts_with("<path class=\"damaged\""));
    EXPECT_TRUE(pathTitled(svg, "Track 79.1 blocks 0-10 not read:").starts_with("<path class=\"damaged\""));
    EXPECT_TRUE(pathTitled(svg, "Track 61.1 block 3 data:").starts_with("<path class=\"fuzzy\""));
    EXPECT_TRUE(pathTitled(svg, "Track 60.0 block 0 data:").starts_with("<path class=\"protection\""));

    // Every arc has its own title; a ring of no arcs is one path under the ring's title.
    EXPECT_EQ(count(svg, "<path class="),
              std::to_string(std::stoul(count(svg, "\"><title>Track ")) -
                             std::stoul(count(svg, "<g class=\"track\">")) + std::stoul(count(svg, "\"/></g>"))));
    // Each colour of the legend is a class that the style sheet defines.
    for (const char* shade : {"intact", "fuzzy", "protection", "noise", "unformatted", "damaged", "missing"})
        EXPECT_NE(svg.find(std::string("<rect class=\"") + shade + "\""), std::string::npos) << shade;
}

// Every picture, of every image under any name: the map in printable ASCII
// and line ends only, with no script and no reference outside itself, the
// table as clean as a listing, and the same bytes each time.
TEST(SvgMap, PicturesHoldNothingButTheirOwnPrintableText)
{
    std::vector<ExampleImage> images = picturedExamples();
    for (ExampleImage& image : hostileImages())
        images.push_back(std::move(image));
    for (const ExampleImage& image : images) {
        for (const std::string& path : {image.name, std::string("t\x1b]0;x\x07\n\x7f\xc2\x9b\xc3\xa9\xff<&.vqd")}) {
            SCOPED_TRACE(image.name + " named " + path);
            const DiskFacts disk = diskOf(image.bytes, path);
            // The table keeps to the listing's rules: a path of UTF-8 shows as it is.
            EXPECT_EQ(listingProblem(trackTableOf(disk)), "");
            const std::string svg = svgMapOf(disk);
            std::size_t raw = 0;
            while (raw < svg.size() && (svg[raw] == '\n' || (svg[raw] >= 0x20 && svg[raw] < 0x7F)))
                ++raw;
            EXPECT_EQ(raw, svg.size()) << "raw byte at " << raw;
            for (const char* banned : {"<script", "href", "@import", "<foreignObject", "<image"})
                EXPECT_EQ(svg.find(banned), std::string::npos) << banned;
            EXPECT_FALSE(holdsEventAttribute(svg));
            EXPECT_EQ(count(svg, "url("), count(svg, "url(#"));
            EXPECT_EQ(svgMapOf(diskOf(image.bytes, path)), svg);
        }
    }
}

TEST(SvgMap, TextAndNumbers)
{
    struct TextCase {
        std::string text;
        std::string escaped;
    };
    const TextCase texts[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x92\xbe", "caf&#xE9; &#x65E5; &#x1F4BE;"},
        {"\x1b[2J\x7f\xc2\x9b", "?[2J??"},
        // A lone continuation byte, a cut sequence, an overlong one, a surrogate, past U+10FFFF, U+FFFE.
        {"\x80|\xc3|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xef\xbf\xbe", "?|?|??|???|????|???"},
    };
    for (const TextCase& test : texts) {
        std::string text;
        Output out = memoryOutput(text);
        writeXmlText(out, test.text);
        flushOutput(out);
        EXPECT_EQ(text, test.escaped) << test.text;
    }
    struct NumberCase {
        double value;
        const char* written;
    };
    // Ties go to the even tenth; nothing on a canvas comes near the largest value.
    const NumberCase numbers[] = {
        {0, "0"},      {0.04, "0"}, {0.06, "0.1"},     {12.25, "12.2"},          {12.35, "12.4"},
        {12.96, "13"}, {-3.5, "0"}, {1639.99, "1640"}, {1e8 + 0.5, "100000000"}, {1e12, "100000000"}};
    for (const NumberCase& test : numbers) {
        std::string text;
        Output out = memoryOutput(text);
        writeDecimal(out, test.value);
        flushOutput(out);
        EXPECT_EQ(text, test.written) << test.value;
    }
}

// The lines of the heading: the image's name.
std::vector<std::string> titleLinesOf(const std::string& svg)
{
    const std::string opening = "font-size=\"36\" font-weight=\"bold\">";
    std::vector<std::string> lines;
    for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at)) {
        at += opening.size();
        lines.push_back(svg.substr(at, svg.find("</text>", at) - at));
    }
    return lines;
}

// A browser scales the picture to its window; a long name takes more lines
// inside it, and everything under the name moves down to make room.
TEST(SvgMap, ALongNameWrapsInsideThePicture)
{
    const Bytes image = exampleImages().front().bytes;
    std::string folders;
    for (int folder = 0; folder < 2; ++folder)
        folders += "a-folder-with-a-rather-long-name/";
    struct Case {
        std::string path;
        std::vector<std::string> lines;
        const char* svgElement;
        const char* firstDisc;
    };
    const Case cases[] = {
        {"disk.vqd",
         {"Disklens map of disk.vqd"},
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 1640 1381">)",
         R"(<circle class="rim" cx="395" cy="598")"},
        // Broken after the slash nearest the right edge.
        {"archive/" + folders + "disk.vqd",
         {"Disklens map of archive/a-folder-with-a-rather-long-name/", "a-folder-with-a-rather-long-name/disk.vqd"},
         R"(viewBox="0 0 1640 1425">)",
         R"(<circle class="rim" cx="395" cy="642")"},
        // Past three lines, the middle is left out and the file's own name kept.
        {"archive/" + folders + folders + folders + "disk.vqd",
         {"Disklens map of archive/a-folder-with-a-rather-long-name/", "a-folder-with-a-rather-long-name/",
          ".../a-folder-with-a-rather-long-name/disk.vqd"},
         R"(viewBox="0 0 1640 1469">)",
         R"(<circle class="rim" cx="395" cy="686")"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        const std::string svg = svgMapOf(diskOf(image, test.path));
        EXPECT_NE(svg.find("<title>Disklens map of " + test.path + "</title>"), std::string::npos);
        EXPECT_EQ(titleLinesOf(svg), test.lines);
        EXPECT_NE(svg.find(test.svgElement), std::string::npos);
        EXPECT_NE(svg.find(test.firstDisc), std::string::npos);
    }
}

TEST(SvgMap, LinesFitTheirWidth)
{
    struct Case {
        std::string text;
        double width;
        std::size_t maxLines;
        std::vector<std::string> lines;
    };
    // In type of 10 pixels: 'a' is estimated 7.5 wide, '/' and '.' 5, a character beyond ASCII 10.
    const Case cases[] = {
        {"short", 100, 3, {"short"}},
        {"aaaaaaaaaaaaaaaa", 75, 3, {"aaaaaaaaaa", "aaaaaa"}},
        {"aaaa/bbbb/cccc", 80, 3, {"aaaa/bbbb/", "cccc"}},
        {"a/aaaaaaaaaaaa", 75, 3, {"a/aaaaaaaa", "aaaa"}},  // a slash in the first half is no place to break
        {std::string(30, 'a') + "/zz.vqd", 75, 2, {"aaaaaaaaaa", ".../zz.vqd"}},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac",
         35,
         3,
         {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac"}},
        {"a\x1b\xff/b",
         100,
         3,
         {"a?"
          "?/b"}},           // as writeXmlText shows them
        {"W", 5, 3, {"W"}},  // wider than the line, and still shown
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(fittedLines(test.text, test.width, 10, test.maxLines), test.lines);
    }
    // Prose breaks at blanks, and ends in " ..." when it runs out of lines.
    const Case prose[] = {
        {"a few words here", 100, 3, {"a few words", "here"}},
        {"a few words here", 60, 1, {"a few ..."}},
        {"aaaaaaaaaaaaaaaa", 50, 3, {"aaaaaa", "aaaaaa", "aaaa"}},  // a word wider than the line
    };
    for (const Case& test : prose) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(wordLines(test.text, test.width, 10, test.maxLines), test.lines);
    }
}

// A text element of a map: where it stands, its type and its characters
// (an entity or a character reference is one).
struct MapText {
    double x;
    double y;
    double size;
    std::string anchor;
    std::vector<std::string> characters;
};

std::string attributeOf(const std::string& tag, const std::string& name)
{
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + name.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

std::vector<MapText> textsOf(const std::string& svg)
{
    std::vector<MapText> texts;
    for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        const std::size_t tagEnd = svg.find('>', at);
        const std::string tag = svg.substr(at, tagEnd - at);
        const std::size_t end = svg.find("</text>", tagEnd);
        MapText text{std::stod(attributeOf(tag, "x")),
                     std::stod(attributeOf(tag, "y")),
                     std::stod(attributeOf(tag, "font-size")),
                     attributeOf(tag, "text-anchor"),
                     {}};
        for (std::size_t next = tagEnd + 1; next < end;) {
            const std::size_t length = svg[next] == '&' ? svg.find(';', next) + 1 - next : 1;
            text.characters.push_back(svg.substr(next, length));
            next += length;
        }
        texts.push_back(text);
    }
    return texts;
}

// Wider than the map's type draws it (DejaVu Sans, bold or not): each
// character as wide as the widest of its class, or wider.
double widthAtMost(const MapText& text)
{
    double ems = 0;
    for (const std::string& character : text.characters) {
        const char first = character.size() == 1 ? character[0] : character == "&apos;" ? '\'' : '&';
        if (character.starts_with("&#"))
            ems += 1.0;  // beyond ASCII
        else if (std::string_view(" !'(),-./:;I[\\]fijlrt|").find(first) != std::string_view::npos)
            ems += 0.5;
        else if (std::string_view("MWmw%@").find(first) != std::string_view::npos)
            ems += 1.1;
        else if ((first >= 'A' && first <= 'Z') || std::string_view("#&+<=>^~").find(first) != std::string_view::npos)
            ems += 0.9;
        else
            ems += 0.75;
    }
    return ems * text.size;
}

// Shown 700 pixels wide, as on a page, every text of every map is at least 9
// pixels high, and lies inside the picture, estimated wide: nothing is clipped.
TEST(SvgMap, EveryTextIsLegibleAt700PixelsAndInsideThePicture)
{
    std::vector<ExampleImage> images = picturedExamples();
    for (ExampleImage& image : hostileImages())
        images.push_back(std::move(image));
    std::string folders;
    for (int folder = 0; folder < 12; ++folder)
        folders += "a-folder-with-a-rather-long-name/";
    for (const ExampleImage& image : images) {
        for (const std::string& path : {"examples/" + image.name, "archive/" + folders + image.name}) {
            SCOPED_TRACE(path);
            const std::string svg = svgMapOf(diskOf(image.bytes, path));
            const std::string view = attributeOf(svg.substr(0, svg.find('>', svg.find("<svg "))), "viewBox");
            double width = 0;
            double height = 0;
            ASSERT_EQ(std::sscanf(view.c_str(), "0 0 %lf %lf", &width, &height), 2) << view;
            for (const MapText& text : textsOf(svg)) {
                std::string words;
                for (const std::string& character : text.characters)
                    words += character;
                SCOPED_TRACE(words);
                EXPECT_GE(text.size * 700 / width, 9.0);
                const double wide = widthAtMost(text);
                const double left = text.anchor == "middle" ? text.x - wide / 2 : text.x;
                EXPECT_GE(left, 0.0);
                EXPECT_LE(left + wide, width);
                EXPECT_GE(text.y - text.size, 0.0);
                EXPECT_LE(text.y + text.size / 4, height);
            }
        }
    }
}

TEST(SvgMap, TheMapOfAn84CylinderDiskOf11BlocksATrackStaysUnder2MB)
{
    std::FILE* file = temporaryStream();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writeBenchmarkDisk(file, 84));
    Bytes image(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(image.data(), 1, image.size(), file), image.size());
    std::fclose(file);
    const DiskFacts disk = diskOf(image);
    ASSERT_EQ(disk.recordedTracks, 168u);
    ASSERT_EQ(disk.blocks, 168u * 11);
    EXPECT_LE(svgMapOf(disk).size(), 2'000'000u);
}

}  // namespace
}  // namespace disklens::testing
