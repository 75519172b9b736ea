#include "writers/html/report_page.h"

#include "common/format.h"
#include "common/sha256.h"
#include "common/verdict_words.h"
#include "writers/html/html_text.h"
#include "writers/html/page_files.h"

#include <algorithm>
#include <map>
#include <span>

namespace disklens {
namespace {

constexpr std::array<const char*, 4> verdictWords = {"OK", "NOTES", "DAMAGED", "UNREADABLE"};
constexpr std::array<const char*, 4> verdictNames = {"ok", "notes", "damaged", "unreadable"};
constexpr std::array<ChangeKind, 5> everyChange = {ChangeKind::unchanged, ChangeKind::added, ChangeKind::moved,
                                                   ChangeKind::contentChanged, ChangeKind::containerChanged};

// What the Content-Security-Policy names to allow an inline element: 'sha256-' and the digest in base64.
std::string hashSource(std::string_view text)
{
    Sha256 hasher;
    hasher.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const Sha256Digest digest = hasher.finish();
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded = "'sha256-";
    for (std::size_t at = 0; at < digest.size(); at += 3) {
        const std::size_t left = digest.size() - at;
        const std::uint32_t group = std::uint32_t{digest[at]} << 16 |
                                    (left > 1 ? std::uint32_t{digest[at + 1]} << 8 : 0) |
                                    (left > 2 ? digest[at + 2] : 0);
        encoded += alphabet[group >> 18 & 63];
        encoded += alphabet[group >> 12 & 63];
        encoded += left > 1 ? alphabet[group >> 6 & 63] : '=';
        encoded += left > 2 ? alphabet[group & 63] : '=';
    }
    return encoded + "'";
}

// Text from outside the tool, as text of the page.
void writeShown(Output& out, std::string_view outside)
{
    writeHtmlText(out, shownText(outside));
}

// Text from outside the tool, as a string of the script's data.
void writeData(Output& out, std::string_view outside)
{
    writeScriptString(out, shownText(outside));
}

// "1,234,567"
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// "1:02:03", "0:41", "0.35 s"
std::string durationOf(std::uint64_t milliseconds)
{
    if (milliseconds < 60000) {
        std::string text = std::to_string(milliseconds / 1000) + ".";
        const std::string hundredths = std::to_string(milliseconds % 1000 / 10);
        return text + (hundredths.size() == 1 ? "0" : "") + hundredths + " s";
    }
    const std::uint64_t seconds = milliseconds / 1000;
    const std::string minutes = std::to_string(seconds / 60 % 60);
    const std::string secs = (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    if (seconds >= 3600)
        return std::to_string(seconds / 3600) + ":" + (seconds / 60 % 60 < 10 ? "0" : "") + minutes + ":" + secs;
    return minutes + ":" + secs;
}

std::array<std::uint64_t, 4> countsOf(const CheckCollection& collection)
{
    std::array<std::uint64_t, 4> counts{};
    // A report of --quiet leaves out the lines of OK and NOTES: its summary counts them.
    if (collection.unclosedReports.empty() && !collection.parts.empty()) {
        for (const ReportPart& part : collection.parts)
            for (std::size_t verdict = 0; verdict < counts.size(); ++verdict)
                counts[verdict] += part.verdicts[verdict];
        return counts;
    }
    for (const ReportImage& image : collection.images)
        ++counts[static_cast<std::size_t>(image.verdict)];
    return counts;
}

// A check against an earlier one: what became of its images, counted as
// its summaries count them, or as the page holds them where a summary
// does not say (a report without one, or compared by --report --against).
std::optional<ChangeTally> changesOf(const CheckCollection& collection)
{
    const bool compared = !collection.gone.empty() || !collection.unseen.empty() ||
                          std::any_of(collection.images.begin(), collection.images.end(),
                                      [](const ReportImage& image) { return image.change.has_value(); });
    const bool everyPartSays = !collection.parts.empty() && collection.unclosedReports.empty() &&
                               std::all_of(collection.parts.begin(), collection.parts.end(),
                                           [](const ReportPart& part) { return part.changes.has_value(); });
    if (!compared && !everyPartSays)
        return std::nullopt;
    ChangeTally tally;
    if (everyPartSays) {
        for (const ReportPart& part : collection.parts) {
            for (std::size_t kind = 0; kind < tally.changes.size(); ++kind)
                tally.changes[kind] += part.changes->changes[kind];
            if (part.changes->gone)
                tally.gone = tally.gone.value_or(0) + *part.changes->gone;
            tally.bySha256Alone = tally.bySha256Alone || part.changes->bySha256Alone;
        }
        return tally;
    }
    for (const ReportImage& image : collection.images)
        if (image.change)
            ++tally.of(*image.change);
    if (collection.whole())
        tally.gone = collection.gone.size();
    tally.bySha256Alone = collection.bySha256Alone;
    return tally;
}

// "moved from old/a.vqd; was OK", "content changed", "": what the change column says.
std::string changeWordsOf(const ReportImage& image)
{
    std::string words;
    if (image.change && *image.change != ChangeKind::unchanged)
        words = wordsOf(*image.change);
    if (image.change == ChangeKind::moved)
        words += " " + image.movedFrom;
    if (image.verdictBefore)
        words += std::string(words.empty() ? "" : "; ") + "was " + wordOf(*image.verdictBefore);
    return words;
}

// Groups of two or more images of one content, the largest first, each in report order.
std::vector<std::vector<std::size_t>> contentGroups(const CheckCollection& collection)
{
    std::map<std::string_view, std::vector<std::size_t>> byDigest;
    for (std::size_t index = 0; index < collection.images.size(); ++index)
        if (!collection.images[index].contentDigest.empty())
            byDigest[collection.images[index].contentDigest].push_back(index);
    std::vector<std::vector<std::size_t>> groups;
    for (auto& [digest, members] : byDigest)
        if (members.size() > 1)
            groups.push_back(std::move(members));
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& first, const auto& second) { return first.size() > second.size(); });
    return groups;
}

void writePartFacts(Output& out, const ReportPart& part, bool counted)
{
    if (counted) {
        print<"%s images">(
            out, std::string_view(grouped(part.verdicts[0] + part.verdicts[1] + part.verdicts[2] + part.verdicts[3])));
        if (part.interrupted)
            print<" of %s, interrupted">(out, std::string_view(grouped(part.imagesTotal)));
        writeText(out, ", ");
    }
    if (!part.started.empty()) {
        writeText(out, "checked ");
        writeShown(out, part.started);
        writeText(out, " ");
    }
    if (!part.version.empty()) {
        writeText(out, "by Disklens ");
        writeShown(out, part.version);
    }
    if (part.milliseconds)
        print<" in %s">(out, std::string_view(durationOf(*part.milliseconds)));
    if (!part.options.empty()) {
        writeText(out, " with");
        for (const std::string& option : part.options) {
            writeText(out, " <code>");
            writeShown(out, option);
            writeText(out, "</code>");
        }
    }
    print<"%sstatus %d">(out, part.started.empty() && part.version.empty() ? "" : ", ", part.status);
}

void writeHeader(Output& out, const CheckCollection& collection, const std::array<std::uint64_t, 4>& counts)
{
    std::uint64_t bytes = 0;
    for (const ReportImage& image : collection.images)
        bytes += image.size.value_or(0);
    const std::uint64_t images = counts[0] + counts[1] + counts[2] + counts[3];
    print<"<header>\n<h1>Disklens check report</h1>\n<p class=\"facts\"><span id=\"image-count\">%s</span> image%s">(
        out, std::string_view(grouped(images)), pluralEnding(images));
    print<", <span id=\"byte-count\">%s</span> bytes">(out, std::string_view(grouped(bytes)));
    if (collection.parts.size() == 1) {
        writeText(out, ", ");
        writePartFacts(out, collection.parts.front(), false);
    } else if (collection.parts.size() > 1) {
        print<", from %u checks">(out, collection.parts.size());
    }
    writeText(out, "</p>\n");
    for (const ReportPart& part : collection.parts)
        if (part.interrupted)
            print<"<p class=\"warning\" id=\"interrupted\">The check was interrupted after %s of %s images: this "
                  "report shows the images checked until then.</p>\n">(
                out,
                std::string_view(grouped(part.verdicts[0] + part.verdicts[1] + part.verdicts[2] + part.verdicts[3])),
                std::string_view(grouped(part.imagesTotal)));
    for (const std::string& source : collection.unclosedReports) {
        writeText(out, "<p class=\"warning\">The report ");
        writeShown(out, source);
        writeText(out, " ends without its closing summary: the check that wrote it was stopped, and the counts are "
                       "of the images it shows.</p>\n");
    }
    if (collection.parts.size() > 1) {
        print<"<details id=\"parts\"><summary>Joined from %u checks</summary>\n<ul>\n">(out, collection.parts.size());
        for (const ReportPart& part : collection.parts) {
            writeText(out, "<li><code>");
            writeShown(out, part.source);
            writeText(out, "</code>: ");
            writePartFacts(out, part, true);
            writeText(out, "</li>\n");
        }
        writeText(out, "</ul>\n</details>\n");
    }
    writeText(out, "</header>\n");
}

void writeCounts(Output& out, const std::array<std::uint64_t, 4>& counts)
{
    writeText(out, "<section id=\"counts\" aria-label=\"Verdicts\">\n<div class=\"bar\" aria-hidden=\"true\">");
    for (std::size_t verdict = 0; verdict < counts.size(); ++verdict)
        print<"<span class=\"%s\" data-share=\"%u\"></span>">(out, verdictNames[verdict], counts[verdict]);
    writeText(out, "</div>\n<ul class=\"tally\">\n");
    for (std::size_t verdict = 0; verdict < counts.size(); ++verdict)
        print<"<li class=\"%s\"><span class=\"count\" data-count=\"%s\">%u</span> %s</li>\n">(
            out, verdictNames[verdict], verdictNames[verdict], counts[verdict], verdictWords[verdict]);
    writeText(out, "</ul>\n</section>\n");
}

void writeChanges(Output& out, const CheckCollection& collection, const ChangeTally& tally)
{
    writeText(out, "<section id=\"changes\" aria-label=\"Since the earlier check\">\n<h2>Since the earlier check</h2>\n"
                   "<ul class=\"tally changes\">\n");
    for (const ChangeKind kind : everyChange)
        print<"<li><span class=\"count\" data-change-count=\"%s\">%u</span> %s</li>\n">(
            out, jsonNameOf(kind), tally.of(kind), kind == ChangeKind::moved ? "moved" : wordsOf(kind));
    if (tally.gone)
        print<"<li><span class=\"count\" data-change-count=\"gone\">%u</span> gone</li>\n">(out, *tally.gone);
    // Apart from tonight's verdicts: images of the earlier check that this one did not see.
    if (!collection.unseen.empty())
        print<"<li><span class=\"count\" data-change-count=\"unseen\">%u</span> unseen</li>\n">(
            out, collection.unseen.size());
    writeText(out, "</ul>\n");
    if (tally.bySha256Alone)
        writeText(out, "<p class=\"warning\">The earlier check's content digests were of another version: where "
                       "they were, the images' content was compared by their files' SHA-256 alone.</p>\n");
    if (!collection.gone.empty()) {
        print<"<details id=\"gone\"><summary>%s image%s of the earlier check found nowhere</summary>\n<ul>\n">(
            out, std::string_view(grouped(collection.gone.size())), pluralEnding(collection.gone.size()));
        for (const ReportGone& gone : collection.gone) {
            print<"<li data-verdict-before=\"%s\">">(
                out, verdictNames[static_cast<std::size_t>(gone.verdictBefore.value_or(Verdict::ok))]);
            writeShown(out, gone.path);
            if (gone.verdictBefore)
                print<" (was %s)">(out, wordOf(*gone.verdictBefore));
            if (!gone.pathHex.empty())
                print<" <code>%s</code>">(out, std::string_view(gone.pathHex));
            writeText(out, "</li>\n");
        }
        writeText(out, "</ul>\n</details>\n");
    }
    writeText(out, "</section>\n");
}

// The track key of --tracks, in the map's colours (report.css), which the script reads from here.
void writeLegend(Output& out)
{
    writeText(out, "<ul id=\"legend\" aria-label=\"The tracks' key\">\n");
    constexpr std::array<std::pair<const char*, const char*>, 7> shades = {{{"intact", "#"},
                                                                            {"fuzzy", "F"},
                                                                            {"protection", "P"},
                                                                            {"noise", "~"},
                                                                            {"unformatted", "-"},
                                                                            {"damaged", "X"},
                                                                            {"missing", "."}}};
    for (const auto& [word, symbol] : shades)
        print<"<li><span class=\"swatch shade-%s\" data-symbol=\"%s\"></span>%s</li>\n">(out, word, symbol, word);
    writeText(out, "</ul>\n");
}

void writeTable(Output& out, bool changes)
{
    writeText(out, "<section id=\"table\" aria-label=\"Images\">\n<div class=\"controls\">\n"
                   "<label>Path <input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
                   "placeholder=\"part of a path\"></label>\n"
                   "<label>Verdict <select id=\"verdict-filter\"><option value=\"\">any</option>"
                   "<option value=\"ok\">OK</option><option value=\"notes\">NOTES</option>"
                   "<option value=\"damaged\">DAMAGED</option><option value=\"unreadable\">UNREADABLE</option>"
                   "<option value=\"problems\">DAMAGED or UNREADABLE</option></select></label>\n");
    if (changes) {
        writeText(out, "<label>Change <select id=\"change-filter\"><option value=\"\">any</option>"
                       "<option value=\"changed\">any but unchanged</option>");
        for (const ChangeKind kind : everyChange)
            print<"<option value=\"%s\">%s</option>">(out, jsonNameOf(kind),
                                                      kind == ChangeKind::moved ? "moved" : wordsOf(kind));
        writeText(out, "</select></label>\n");
    }
    writeText(out, "<span id=\"shown\" role=\"status\"></span>\n</div>\n");
    writeLegend(out);
    writeText(out, "<div id=\"scroller\" tabindex=\"-1\"><table id=\"images\"><thead><tr></tr></thead>"
                   "<tbody></tbody></table></div>\n"
                   "<section id=\"details\" aria-live=\"polite\" hidden></section>\n</section>\n");
}

void writeGroups(Output& out, const CheckCollection& collection, const std::vector<std::vector<std::size_t>>& groups)
{
    const bool digests = std::any_of(collection.images.begin(), collection.images.end(),
                                     [](const ReportImage& image) { return !image.contentDigest.empty(); });
    if (!digests)
        return;
    writeText(out, "<section id=\"groups\">\n<h2>Images of the same content</h2>\n");
    if (groups.empty()) {
        writeText(out, "<p>No two images hold the same content.</p>\n</section>\n");
        return;
    }
    print<"<p>%u group%s of images whose content digests are the same: the same disk, whatever their containers "
          "hold beside it.</p>\n<ol>\n">(out, groups.size(), pluralEnding(groups.size()));
    for (const std::vector<std::size_t>& group : groups) {
        print<"<li><code class=\"digest\">%s</code> (%u images)<ul>\n">(
            out, std::string_view(collection.images[group.front()].contentDigest), group.size());
        for (const std::size_t member : group) {
            writeText(out, "<li>");
            writeShown(out, collection.images[member].path);
            writeText(out, "</li>\n");
        }
        writeText(out, "</ul></li>\n");
    }
    writeText(out, "</ol>\n</section>\n");
}

void writeOptionalNumber(Output& out, const std::optional<std::uint64_t>& number)
{
    if (number)
        print<"%u">(out, *number);
    else
        writeText(out, "null");
}

// What became of the image since the earlier check: [its change's JSON name, its words, the verdict before or
// -1 where it is the same], or 0.
void writeChangeData(Output& out, const ReportImage& image)
{
    if (!image.change) {
        writeText(out, ",0");
        return;
    }
    print<",[\"%s\",">(out, jsonNameOf(*image.change));
    writeData(out, changeWordsOf(image));
    print<",%d]">(out, image.verdictBefore ? static_cast<int>(*image.verdictBefore) : -1);
}

// One image for the script: [path, verdict, detail, size, cylinders, heads,
// track states, content group, details, change], the details and the change
// 0 when there are none.
void writeImageData(Output& out, const ReportImage& image, std::int64_t group)
{
    writeText(out, "[");
    writeData(out, image.path);
    print<",%u,">(out, static_cast<unsigned>(image.verdict));
    writeData(out, image.detail);
    writeText(out, ",");
    writeOptionalNumber(out, image.size);
    print<",%u,%u,">(out, image.cylinders, image.heads);
    if (image.trackGrid) {
        const ReportTrackGrid& grid = *image.trackGrid;
        print<"[%u,%u,%u,%u,">(out, grid.firstCylinder, grid.firstHead, grid.cylinders, grid.heads);
        writeData(out, grid.states);
        writeText(out, "]");
    } else {
        writeText(out, "0");
    }
    print<",%d,">(out, static_cast<int>(group));
    const bool details =
        !image.pathHex.empty() || !image.contentDigest.empty() || !image.findings.empty() || !image.problems.empty();
    if (!details) {
        writeText(out, "0");
        writeChangeData(out, image);
        writeText(out, "]");
        return;
    }
    writeText(out, "{");
    const char* comma = "";
    if (!image.pathHex.empty()) {
        print<"\"hex\":\"%s\"">(out, std::string_view(image.pathHex));
        comma = ",";
    }
    if (!image.contentDigest.empty()) {
        print<"%s\"digest\":\"%s\",\"sha256\":\"%s\"">(out, comma, std::string_view(image.contentDigest),
                                                       std::string_view(image.fileDigest));
        comma = ",";
    }
    if (!image.findings.empty()) {
        print<"%s\"findings\":[">(out, comma);
        for (std::size_t index = 0; index < image.findings.size(); ++index) {
            const ReportFinding& finding = image.findings[index];
            print<"%s[">(out, index == 0 ? "" : ",");
            writeData(out, finding.name);
            print<",%u,">(out, finding.damage ? 1u : 0u);
            writeData(out, finding.message);
            print<",%u,">(out, finding.count);
            writeData(out, finding.tracks);
            writeText(out, "]");
        }
        writeText(out, "]");
        comma = ",";
    }
    if (!image.problems.empty()) {
        print<"%s\"problems\":[">(out, comma);
        for (std::size_t index = 0; index < image.problems.size(); ++index) {
            const ReportProblem& problem = image.problems[index];
            print<"%s[">(out, index == 0 ? "" : ",");
            writeData(out, problem.name);
            print<",%u,">(out, problem.position);
            writeData(out, problem.message);
            writeText(out, ",");
            writeData(out, problem.track);
            writeText(out, "]");
        }
        print<"],\"unlisted\":%u">(out, image.problemCount -
                                            std::min<std::uint64_t>(image.problemCount, image.problems.size()));
    }
    writeText(out, "}");
    writeChangeData(out, image);
    writeText(out, "]");
}

void writeData(Output& out, const CheckCollection& collection, const std::vector<std::vector<std::size_t>>& groups,
               bool changes)
{
    std::vector<std::int64_t> groupOf(collection.images.size(), -1);
    for (std::size_t group = 0; group < groups.size(); ++group)
        for (const std::size_t member : groups[group])
            groupOf[member] = static_cast<std::int64_t>(group);
    print<"<script type=\"application/json\" id=\"report-data\">{\"changes\":%s,\"groups\":[">(out, changes ? "true"
                                                                                                            : "false");
    for (std::size_t group = 0; group < groups.size(); ++group)
        print<"%s%u">(out, group == 0 ? "" : ",", groups[group].size());
    writeText(out, "],\"images\":[\n");
    for (std::size_t index = 0; index < collection.images.size(); ++index) {
        if (index != 0)
            writeText(out, ",\n");
        writeImageData(out, collection.images[index], groupOf[index]);
    }
    writeText(out, "\n]}</script>\n");
}

// The page's own files without CR, as the browser hashes them.
std::string withoutReturns(std::string_view text)
{
    std::string kept(text);
    kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
    return kept;
}

}  // namespace

void writeReportPage(Output& out, const CheckCollection& collection)
{
    const std::string style = withoutReturns(pageStyle());
    const std::string script = withoutReturns(pageScript());
    const std::array<std::uint64_t, 4> counts = countsOf(collection);
    const std::uint64_t images = counts[0] + counts[1] + counts[2] + counts[3];
    // Nothing from anywhere but this file: no request, no form, no frame, no base to resolve against.
    print<"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src %s; style-src %s; "
          "img-src 'none'; base-uri 'none'; form-action 'none'\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta name=\"referrer\" content=\"no-referrer\">\n"
          "<title>Disklens check report: %s image%s</title>\n<style>">(
        out, std::string_view(hashSource(script)), std::string_view(hashSource(style)),
        std::string_view(grouped(images)), pluralEnding(images));
    writeText(out, style);
    writeText(out, "</style>\n</head>\n<body>\n");
    writeHeader(out, collection, counts);
    writeCounts(out, counts);
    const std::optional<ChangeTally> changes = changesOf(collection);
    if (changes)
        writeChanges(out, collection, *changes);
    writeTable(out, changes.has_value());
    const std::vector<std::vector<std::size_t>> groups = contentGroups(collection);
    writeGroups(out, collection, groups);
    writeData(out, collection, groups, changes.has_value());
    writeText(out, "<script>");
    writeText(out, script);
    writeText(out, "</script>\n</body>\n</html>\n");
}

}  // namespace disklens
