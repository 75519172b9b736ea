/*
 * Turns a collection of checked images into one HTML page that carries its style, script and data
 * inline. writeReportPage is the only entry: it writes the head, the verdict counts, the changes,
 * an almost empty table and the groups, then the data as JSON blocks, and last the script. The
 * helpers write straight to the output in page order, so a helper that opens a JSON array or
 * object may leave it to a later one to close. The data refers to shared texts, grids, rules and
 * images by their place, so arrays must keep the collection's order. One PageColumns decides both
 * which filters the page has and which columns the data has, which keeps the two in step.
 */
#include "writers/html/report_page.h"

#include "common/format.h"
#include "common/profile_words.h"
#include "common/sha256.h"
#include "common/verdict_words.h"
#include "writers/html/html_text.h"
#include "writers/html/page_files.h"

#include <algorithm>
#include <map>
#include <span>

namespace disklens {
namespace {

// The order must follow the enumerators' values, counted from 0: writeWords lists the words in
// this order, and writePiece gives each image's verdict as its enumerator's digit, to be looked up
// in that list. writeWords also leaves out the comma before ok, so ok has to stay first.
constexpr std::array<Verdict, 4> everyVerdict = {Verdict::ok, Verdict::notes, Verdict::damaged, Verdict::unreadable};
// Here too the order must be that of the enumerators' values, as writePieceChanges writes a change
// as its enumerator's digit and the list of words is written from this array.
constexpr std::array<ChangeKind, 5> everyChange = {ChangeKind::unchanged, ChangeKind::added, ChangeKind::moved,
                                                   ChangeKind::contentChanged, ChangeKind::containerChanged};

// What a verdict means, in the page's legend; in the order of Verdict.
constexpr std::array<const char*, 4> verdictMeanings = {
    "nothing wrong",
    "nothing lost, but something worth knowing: a copy protection, fuzzy bits, noise, padding",
    "bytes are missing, changed or inconsistent: a checksum fails or a rule of the format is broken",
    "not a VQD image, or it could not be opened or read",
};

// What the check's exit status says, as the page words it.
const char* statusMeaning(int status)
{
    // A status not listed gives an empty text, and writePartFacts then prints the number without
    // brackets. The three interrupted ones are 128 plus a signal's number, as shells report them:
    // 1, 2 and 15.
    switch (status) {
    case 0:
        return "every image is OK or NOTES";
    case 2:
        return "the report could not be written";
    case 3:
        return "an image is DAMAGED (or, with --strict, has NOTES), none UNREADABLE";
    case 4:
        return "an image is UNREADABLE";
    case 5:
        return "an image of the earlier check is gone, or its bytes changed";
    case 129:
    case 130:
    case 143:
        return "the check was interrupted";
    default:
        return "";
    }
}

// The columns the page has beside those every page has.
struct PageColumns {
    // writeReportPage fills the two by position, and both are bool: swapping them here would still
    // compile and would put each column under the other's condition.
    bool changes = false;  // since an earlier check
    bool profile = false;  // by a profile
};

// Images a piece of the page's data holds: each piece a string of its own,
// far below the longest string a browser takes.
constexpr std::size_t imagesAPiece = 50000;

// Bytes in base64; without its padding, `padded` false.
void appendBase64(std::string& encoded, std::span<const std::uint8_t> bytes, bool padded)
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // Three bytes make 24 bits, read off as four values of 6 bits, the highest first; bytes
        // past the end count as 0. The single byte 0x4D gives 0x4D0000: its top six bits are 19,
        // 'T', the next six 16, 'Q', so the result is "TQ==" padded or "TQ" without.
        const std::uint32_t group = std::uint32_t{bytes[at]} << 16 |
                                    (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) | (left > 2 ? bytes[at + 2] : 0);
        encoded += alphabet[group >> 18 & 63];
        encoded += alphabet[group >> 12 & 63];
        // One byte left over fills two characters and two bytes fill three; what is missing to
        // four is '=' or, without padding, nothing. So 32 bytes take 43 characters and one '=',
        // and 64 bytes without padding take 86, the width that writePieceDigests counts on.
        if (left > 1 || padded)
            encoded += left > 1 ? alphabet[group >> 6 & 63] : '=';
        if (left > 2 || padded)
            encoded += left > 2 ? alphabet[group & 63] : '=';
    }
}

// What the Content-Security-Policy names to allow an inline element: 'sha256-' and the digest in base64.
std::string hashSource(std::string_view text)
{
    Sha256 hasher;
    // The digest is of these exact bytes. The caller must put the same text between the element's
    // tags, or the browser's own digest differs and the element is refused.
    hasher.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const Sha256Digest digest = hasher.finish();
    // The single quotes belong to the policy's syntax for a hash, and the browser compares the
    // padded form, hence `true` below.
    std::string encoded = "'sha256-";
    appendBase64(encoded, digest, true);
    return encoded + "'";
}

// Text from outside the tool, as text of the page.
void writeShown(Output& out, std::string_view outside)
{
    // shownText comes first and the escaping last, so that whatever shownText puts into the text
    // is escaped as well.
    writeHtmlText(out, shownText(outside));
}

// Text from outside the tool, as a string of the script's data.
void writeData(Output& out, std::string_view outside)
{
    // This writes the quotes around the string too: callers add only the commas and brackets
    // between values. writeDataText is for a string that is put together from several writes.
    writeScriptString(out, shownText(outside));
}

// "1,234,567"
std::string grouped(std::uint64_t number)
{
    std::string digits = std::to_string(number);
    // Works from the right, so an insertion does not shift the places still to come. "1234567"
    // gets a comma at 4, then at 1: "1234,567", "1,234,567"; then `at` is 1 and the loop ends.
    // Numbers of up to three digits stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// "1:02:03", "0:41", "0.35 s"
std::string durationOf(std::uint64_t milliseconds)
{
    // Under a minute the time is cut to hundredths, not rounded: 59,999 ms is "59.99 s" and can't
    // become "60.00 s". 50 ms leaves the single digit 5, which needs the zero before it to read
    // "0.05 s".
    if (milliseconds < 60000) {
        std::string text = std::to_string(milliseconds / 1000) + ".";
        const std::string hundredths = std::to_string(milliseconds % 1000 / 10);
        return text + (hundredths.size() == 1 ? "0" : "") + hundredths + " s";
    }
    const std::uint64_t seconds = milliseconds / 1000;
    const std::string minutes = std::to_string(seconds / 60 % 60);
    const std::string secs = (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    // Minutes get a leading zero only behind hours: 3,723,000 ms is "1:02:03", but 123,000 ms is
    // "2:03". The seconds have theirs in both forms.
    if (seconds >= 3600)
        return std::to_string(seconds / 3600) + ":" + (seconds / 60 % 60 < 10 ? "0" : "") + minutes + ":" + secs;
    return minutes + ":" + secs;
}

// Indexed by the verdict's enumerator. The counts come either wholly from the summaries or wholly
// from the images, not from a mix: a single unclosed report has no summary to add, so then the
// images of all the reports are counted one by one, which also covers a collection without parts.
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
    for (const PageImage& image : collection.images)
        ++counts[static_cast<std::size_t>(image.verdict)];
    return counts;
}

// A check against an earlier one: what became of its images, counted as
// its summaries count them, or as the page holds them where a summary
// does not say (a report without one, or compared by --report --against).
std::optional<ChangeTally> changesOf(const CheckCollection& collection)
{
    // Any trace of a comparison is enough: an image with a change, one that is gone or one that
    // was not seen. Without a trace, the summaries can still say that a comparison was made, as
    // for one that has nothing to show.
    const bool compared = !collection.gone.empty() || !collection.unseen.empty() ||
                          std::any_of(collection.images.begin(), collection.images.end(),
                                      [](const PageImage& image) { return image.change.has_value(); });
    // all_of is true for an empty range, so the test for parts is needed: without it a collection
    // that has no parts would count as one whose summaries say everything, and would get a tally
    // of zeros.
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
            // `gone` is touched only when a part counted it, so that "not counted" stays apart
            // from "none gone". With parts that say nothing, 2 and 3 the total is 5; if no part
            // says, it stays unset and writeChanges leaves out the line.
            if (part.changes->gone)
                tally.gone = tally.gone.value_or(0) + *part.changes->gone;
            tally.bySha256Alone = tally.bySha256Alone || part.changes->bySha256Alone;
        }
        return tally;
    }
    for (const PageImage& image : collection.images)
        if (image.change)
            ++tally.of(*image.change);
    // The number of gone images is given only for a collection that is whole; otherwise it stays
    // unset, and the page shows no number rather than one that may be wrong.
    if (collection.whole())
        tally.gone = collection.gone.size();
    tally.bySha256Alone = collection.bySha256Alone;
    return tally;
}

// The profiles the images were judged by, and how many passed, broke one or
// were not judged: as the summaries count them, or as the page holds them
// where a summary does not say (a report without one, or judged again by
// --report --profile).
struct PageProfileCounts {
    std::vector<std::string> names;
    ProfileTally tally;
};

// Chooses between summaries and images as changesOf does. Without a value the page has no line of
// profile counts, no profile filters and no profile columns in its data.
std::optional<PageProfileCounts> profileCountsOf(const CheckCollection& collection)
{
    const bool judged = std::any_of(collection.images.begin(), collection.images.end(),
                                    [](const PageImage& image) { return image.profile != ProfileOutcome::none; });
    const bool everyPartSays = !collection.parts.empty() && collection.unclosedReports.empty() &&
                               std::all_of(collection.parts.begin(), collection.parts.end(),
                                           [](const ReportPart& part) { return part.profile.has_value(); });
    if (!judged && !everyPartSays)
        return std::nullopt;
    PageProfileCounts counts;
    // Counted from the images, an image whose outcome is `none` falls into no tally, so the three
    // numbers may add up to less than the number of images.
    if (!everyPartSays) {
        counts.names = collection.profileNames;
        for (const PageImage& image : collection.images) {
            counts.tally.passed += image.profile == ProfileOutcome::passed ? 1 : 0;
            counts.tally.broken += image.profile == ProfileOutcome::broken ? 1 : 0;
            counts.tally.notJudged += image.profile == ProfileOutcome::notJudged ? 1 : 0;
        }
        return counts;
    }
    for (const ReportPart& part : collection.parts) {
        // A name shared by several parts is listed once, in the order of its first part, while the
        // tallies of all the parts are added up. Two parts of one profile with 5 and 7 passed give
        // one name and 12.
        if (std::find(counts.names.begin(), counts.names.end(), part.profile->name) == counts.names.end())
            counts.names.push_back(part.profile->name);
        counts.tally.passed += part.profile->tally.passed;
        counts.tally.broken += part.profile->tally.broken;
        counts.tally.notJudged += part.profile->tally.notJudged;
    }
    return counts;
}

// How many images break each rule, in the rules' order.
std::array<std::uint64_t, profileRuleCount> brokenRuleCounts(const CheckCollection& collection)
{
    // Images are first counted by their set of broken rules, and each set's number is then added
    // to its rules. A set is thus looked through once, however many images share it. A negative
    // ruleSet means that the image has none; any other must be below ruleSetCount().
    std::vector<std::uint64_t> bySet(collection.ruleSetCount());
    for (const PageImage& image : collection.images)
        if (image.ruleSet >= 0)
            ++bySet[static_cast<std::size_t>(image.ruleSet)];
    std::array<std::uint64_t, profileRuleCount> counts{};
    for (std::size_t set = 0; set < bySet.size(); ++set) {
        // Flags rather than direct adding, because a set can name the same rule in more than one
        // of its entries. If 10 images share a set with two entries for one rule, that rule counts
        // 10 images, not 20.
        std::array<bool, profileRuleCount> broken{};
        for (const std::uint32_t rule : collection.ruleSetAt(static_cast<std::int32_t>(set)))
            broken[static_cast<std::size_t>(collection.brokenRuleAt(rule).rule)] = true;
        for (std::size_t rule = 0; rule < counts.size(); ++rule)
            counts[rule] += broken[rule] ? bySet[set] : 0;
    }
    return counts;
}

// Groups of two or more images of one content, the largest first, each in report order.
std::vector<std::vector<std::uint32_t>> contentGroups(const CheckCollection& collection)
{
    // Only images with digests are gathered, since contentOf reads the digests without a test. The
    // numbers are places among all the collection's images, and writeDataHead hands them on as
    // they are.
    std::vector<std::uint32_t> byDigest;
    for (std::size_t index = 0; index < collection.images.size(); ++index)
        if (collection.images[index].digests)
            byDigest.push_back(static_cast<std::uint32_t>(index));
    const auto contentOf = [&](std::uint32_t index) -> const Sha256Digest& {
        return collection.images[index].digests->content;
    };
    // The indexes start in rising order and the sort is stable, so images of equal content stay in
    // report order within their group.
    std::stable_sort(byDigest.begin(), byDigest.end(),
                     [&](std::uint32_t first, std::uint32_t second) { return contentOf(first) < contentOf(second); });
    std::vector<std::vector<std::uint32_t>> groups;
    // Equal digests now lie side by side, and each run of them is taken in one step. For the
    // contents a a b c c c the runs are 0 to 2, 2 to 3 and 3 to 6: the first and last become
    // groups, while b stands alone and is dropped.
    for (std::size_t first = 0; first < byDigest.size();) {
        std::size_t end = first + 1;
        while (end < byDigest.size() && contentOf(byDigest[end]) == contentOf(byDigest[first]))
            ++end;
        if (end - first > 1)
            groups.emplace_back(byDigest.begin() + static_cast<std::ptrdiff_t>(first),
                                byDigest.begin() + static_cast<std::ptrdiff_t>(end));
        first = end;
    }
    // This sort is stable too: groups of the same size stay in the order of their digests, so the
    // same images give the same page.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& first, const auto& second) { return first.size() > second.size(); });
    return groups;
}

// The folder every path lies in ("/archive/disks/"), or empty when they share none.
std::string_view commonFolder(const CheckCollection& collection)
{
    if (collection.images.empty())
        return {};
    std::string_view common = collection.text(collection.images.front().path);
    for (const PageImage& image : collection.images) {
        const std::string_view path = collection.text(image.path);
        // The form with both ends is needed, because a path may be shorter than what is common so
        // far; the comparison then stops at its end. `common` can only shrink from one image to
        // the next.
        const auto differ = std::mismatch(common.begin(), common.end(), path.begin(), path.end());
        common = common.substr(0, static_cast<std::size_t>(differ.first - common.begin()));
    }
    // The shared start may end within a name, so it is cut back to the last separator of either
    // kind: "/a/disk1" and "/a/disk2" share "/a/disk", which gives "/a/". A single image gives its
    // own folder, and paths without any separator in common give none.
    const std::size_t slash = common.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : common.substr(0, slash + 1);
}

// `counted` is true in the list of joined checks, where each part needs its own number of images.
// It is false in the page's first line, where writeHeader has just written the total.
void writePartFacts(Output& out, const ReportPart& part, bool counted)
{
    if (counted) {
        print<"%s images">(
            out, std::string_view(grouped(part.verdicts[0] + part.verdicts[1] + part.verdicts[2] + part.verdicts[3])));
        // A part that never began has no sensible "0 of ..." to show, so this case must be tested
        // before the plain interrupted one.
        if (part.interrupted && !part.began)
            writeText(out, ", interrupted before the check began");
        else if (part.interrupted)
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
    if (const std::string_view meaning = statusMeaning(part.status); !meaning.empty())
        print<" (%s)">(out, meaning);
}

void writeHeader(Output& out, const CheckCollection& collection, const std::array<std::uint64_t, 4>& counts)
{
    std::uint64_t bytes = 0;
    for (const PageImage& image : collection.images)
        bytes += image.size.value_or(0);
    const std::uint64_t images = counts[0] + counts[1] + counts[2] + counts[3];
    print<"<header>\n<h1>Disklens check report</h1>\n<p class=\"facts\"><span id=\"image-count\">%s</span> image%s">(
        out, std::string_view(grouped(images)), pluralEnding(images));
    print<", <span id=\"byte-count\">%s</span> bytes">(out, std::string_view(grouped(bytes)));
    // A single check has its facts in this line. Several would make it unreadable, so it gives
    // only their number, and the list of parts further down has the facts of each. Without parts
    // neither is written.
    if (collection.parts.size() == 1) {
        writeText(out, ", ");
        writePartFacts(out, collection.parts.front(), false);
    } else if (collection.parts.size() > 1) {
        print<", from %u checks">(out, collection.parts.size());
    }
    writeText(out, "</p>\n");
    // The folder is left out when the paths share none, so the script can't count on an element
    // with this id.
    if (const std::string_view folder = commonFolder(collection); !folder.empty()) {
        writeText(out, "<p class=\"facts\" id=\"folder\">Images in <code>");
        writeShown(out, folder);
        writeText(out, "</code></p>\n");
    }
    for (const ReportPart& part : collection.parts)
        if (part.interrupted && !part.began)
            writeText(out, "<p class=\"warning\" id=\"interrupted\">The check was interrupted before it began: it "
                           "checked no image.</p>\n");
        else if (part.interrupted)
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

// Beside the verdicts: the profile's name and how the images fared by it.
void writeProfileCounts(Output& out, const PageProfileCounts& counts)
{
    print<"<p class=\"facts\" id=\"profile-counts\">Profile%s ">(out, counts.names.size() == 1 ? "" : "s");
    for (std::size_t index = 0; index < counts.names.size(); ++index) {
        writeText(out, index == 0 ? "<q>" : ", <q>");
        writeShown(out, counts.names[index]);
        writeText(out, "</q>");
    }
    // passed has to stay first: the loop below puts the colon before it and a comma before the
    // others. Counts of zero are written as well.
    const std::array<std::pair<ProfileOutcome, std::uint64_t>, 3> tallies = {{
        {ProfileOutcome::passed, counts.tally.passed},
        {ProfileOutcome::broken, counts.tally.broken},
        {ProfileOutcome::notJudged, counts.tally.notJudged},
    }};
    for (const auto& [outcome, count] : tallies)
        print<"%s <span class=\"count\" data-profile-count=\"%s\">%s</span> %s">(
            out, outcome == ProfileOutcome::passed ? ":" : ",", jsonNameOf(outcome), std::string_view(grouped(count)),
            wordOf(outcome));
    writeText(out, "</p>\n");
}

void writeCounts(Output& out, const std::array<std::uint64_t, 4>& counts,
                 const std::optional<PageProfileCounts>& profile)
{
    // Each part of the bar carries its plain count in data-share, not a width. A style attribute
    // would be refused by the page's policy, whose style-src names only the style sheet's hash.
    // The bar is hidden from screen readers, as the list below says the same in words.
    writeText(out, "<section id=\"counts\" aria-label=\"Verdicts\">\n<div class=\"bar\" aria-hidden=\"true\">");
    for (const Verdict verdict : everyVerdict)
        print<"<span class=\"%s\" data-share=\"%u\"></span>">(out, jsonNameOf(verdict),
                                                              counts[static_cast<std::size_t>(verdict)]);
    writeText(out, "</div>\n<ul class=\"tally\">\n");
    for (const Verdict verdict : everyVerdict)
        print<"<li class=\"%s\"><span class=\"count\" data-count=\"%s\">%u</span> %s</li>\n">(
            out, jsonNameOf(verdict), jsonNameOf(verdict), counts[static_cast<std::size_t>(verdict)], wordOf(verdict));
    writeText(out, "</ul>\n<dl id=\"meanings\">\n");
    for (const Verdict verdict : everyVerdict)
        print<"<dt class=\"verdict %s\">%s</dt><dd>%s</dd>\n">(out, jsonNameOf(verdict), wordOf(verdict),
                                                               verdictMeanings[static_cast<std::size_t>(verdict)]);
    writeText(out, "</dl>\n");
    if (profile)
        writeProfileCounts(out, *profile);
    writeText(out, "</section>\n");
}

// Since which check: its start, the folder of its images and the report it was read from.
void writeEarlierCheck(Output& out, const CheckCollection& collection)
{
    if (collection.earlierParts.empty())
        return;
    writeText(out, "<p class=\"facts\" id=\"earlier\">Compared with the check");
    // Joins the earlier checks into one sentence: "Compared with the check of A in x, of B in y,
    // of the images in /f/". Each check brings its own leading space, and only the comma depends
    // on its place; a check without a start goes straight to " in".
    for (std::size_t index = 0; index < collection.earlierParts.size(); ++index) {
        const ReportPart& part = collection.earlierParts[index];
        writeText(out, index == 0 ? "" : ",");
        if (!part.started.empty()) {
            writeText(out, " of ");
            writeShown(out, part.started);
        }
        writeText(out, " in <code>");
        writeShown(out, part.source);
        writeText(out, "</code>");
    }
    if (!collection.earlierFolder.empty()) {
        writeText(out, ", of the images in <code>");
        writeShown(out, collection.earlierFolder);
        writeText(out, "</code>");
    }
    writeText(out, "</p>\n");
}

// Called only when changesOf gave a tally. The five kinds are written even at 0, whereas "gone"
// and "unseen" are written only when there is something to say, so the script may find those two
// missing.
void writeChanges(Output& out, const CheckCollection& collection, const ChangeTally& tally)
{
    writeText(out,
              "<section id=\"changes\" aria-label=\"Since the earlier check\">\n<h2>Since the earlier check</h2>\n");
    writeEarlierCheck(out, collection);
    writeText(out, "<ul class=\"tally changes\">\n");
    for (const ChangeKind kind : everyChange)
        print<"<li><span class=\"count\" data-change-count=\"%s\">%u</span> %s</li>\n">(
            out, jsonNameOf(kind), tally.of(kind), changeCountWords(kind));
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
    // The list follows the entries the collection holds and gives their number, not tally.gone, so
    // it can be there even when the tally has no number of gone images.
    if (!collection.gone.empty()) {
        print<"<details id=\"gone\"><summary>%s image%s of the earlier check found nowhere</summary>\n<ul>\n">(
            out, std::string_view(grouped(collection.gone.size())), pluralEnding(collection.gone.size()));
        for (const ReportGone& gone : collection.gone) {
            print<"<li data-verdict-before=\"%s\">">(out, jsonNameOf(gone.verdictBefore.value_or(Verdict::ok)));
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
    for (const ShadeRow& shade : shadeRows)
        print<"<li><span class=\"swatch shade-%s\" data-symbol=\"%c\"></span>%s</li>\n">(out, shade.word, shade.symbol,
                                                                                         shade.word);
    writeText(out, "</ul>\n");
}

// The profile's filters: by how an image fared, and by a rule that some image breaks.
void writeProfileFilters(Output& out, const CheckCollection& collection)
{
    writeText(out, "<label>Profile <select id=\"profile-filter\"><option value=\"\">any</option>");
    for (const ProfileOutcome outcome : {ProfileOutcome::passed, ProfileOutcome::broken, ProfileOutcome::notJudged})
        print<"<option value=\"%s\">%s</option>">(out, jsonNameOf(outcome), wordOf(outcome));
    writeText(out, "</select></label>\n<label>Rule broken <select id=\"rule-filter\"><option value=\"\">any</option>");
    // Only rules that some image breaks become options, each with its number of images, so that no
    // choice leads to an empty table by itself. The index is the rule's enumerator, so the
    // enumerators have to run from 0 without gaps.
    const std::array<std::uint64_t, profileRuleCount> broken = brokenRuleCounts(collection);
    for (std::size_t rule = 0; rule < broken.size(); ++rule)
        if (broken[rule] != 0)
            print<"<option value=\"%s\">%s (%s)</option>">(out, jsonNameOf(static_cast<ProfileRule>(rule)),
                                                           labelOf(static_cast<ProfileRule>(rule)),
                                                           std::string_view(grouped(broken[rule])));
    writeText(out, "</select></label>\n");
}

// Writes the controls and an empty frame; the rows are not written here but left to the script,
// with the data. The options' values are the same names that writeWords puts into the data, so a
// choice can be matched to an entry there. An empty value stands for no filter.
void writeTable(Output& out, const CheckCollection& collection, bool changes, bool profile)
{
    writeText(out, "<section id=\"table\" aria-label=\"Images\">\n<div class=\"controls\">\n"
                   "<label>Path <input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
                   "placeholder=\"part of a path\"></label>\n"
                   "<label>Verdict <select id=\"verdict-filter\"><option value=\"\">any</option>");
    for (const Verdict verdict : everyVerdict)
        print<"<option value=\"%s\">%s</option>">(out, jsonNameOf(verdict), wordOf(verdict));
    // "problems" is a value of the page's own, not the name of a verdict: it covers two of them,
    // so the script has to treat it apart. "changed" in the filter of changes is another such
    // value.
    print<"<option value=\"problems\">%s or %s</option></select></label>\n">(out, wordOf(Verdict::damaged),
                                                                             wordOf(Verdict::unreadable));
    if (changes) {
        writeText(out, "<label>Change <select id=\"change-filter\"><option value=\"\">any</option>"
                       "<option value=\"changed\">any but unchanged</option>");
        for (const ChangeKind kind : everyChange)
            print<"<option value=\"%s\">%s</option>">(out, jsonNameOf(kind), changeCountWords(kind));
        writeText(out, "</select></label>\n");
    }
    if (profile)
        writeProfileFilters(out, collection);
    writeText(out, "<span id=\"shown\" role=\"status\"></span>\n</div>\n");
    writeLegend(out);
    // A tabindex of -1 lets the script move the focus to the table's frame or to the details, yet
    // keeps both out of the order of the Tab key.
    writeText(out, "<div id=\"scroller\" tabindex=\"-1\"><table id=\"images\"><thead><tr></tr></thead>"
                   "<tbody></tbody></table></div>\n"
                   "<section id=\"details\" aria-label=\"The image's details\" tabindex=\"-1\" hidden></section>\n"
                   "</section>\n");
}

void writeGroups(Output& out, const CheckCollection& collection, std::size_t groups)
{
    // Without any digest nothing was compared, so the whole section is left out: to say that no
    // two images hold the same content would claim more than is known.
    const bool digests = std::any_of(collection.images.begin(), collection.images.end(),
                                     [](const PageImage& image) { return image.digests.has_value(); });
    if (!digests)
        return;
    writeText(out, "<section id=\"groups\">\n<h2>Images of the same content</h2>\n");
    if (groups == 0) {
        writeText(out, "<p>No two images hold the same content.</p>\n</section>\n");
        return;
    }
    // The groups themselves are drawn by the script, from the data, when opened.
    print<"<details id=\"group-list\"><summary>%s group%s of images whose content digests are the same: the same "
          "disk, whatever their containers hold beside it</summary>\n<ol></ol>\n</details>\n</section>\n">(
        out, std::string_view(grouped(groups)), pluralEnding(groups));
}

// Shown text as the body of a string of the script's data, without its quotes.
void writeDataText(Output& out, std::string_view shown)
{
    // The text must have been through shownText already: writePiecePaths compares and cuts paths
    // in their shown form, and passes on only the rest of one.
    writeScriptText(out, shown);
}

// The number of UTF-16 units of UTF-8 text, as the script counts a string's length.
std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (const char byte : text) {
        const auto value = static_cast<std::uint8_t>(byte);
        // A byte that continues a character counts 0, the first byte of a four-byte character 2 (a
        // surrogate pair), any other first byte 1. An "a", a two-byte letter and a four-byte
        // character are 7 bytes but 1 + 1 + 2 = 4 units. The text must not begin within a
        // character.
        units += (value & 0xC0) == 0x80 ? 0 : value >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The words of the vocabularies the script shows, so that each is written once, in C++.
void writeWords(Output& out)
{
    // An entry's place in each list is what the pieces refer to, so the lists must keep the
    // enumerators' order. The words are written without escaping and must therefore hold no quote
    // or backslash. The last list is closed here, so the caller goes on with a comma.
    writeText(out, "\"verdicts\":[");
    for (const Verdict verdict : everyVerdict)
        print<"%s{\"name\":\"%s\",\"word\":\"%s\"}">(out, verdict == Verdict::ok ? "" : ",", jsonNameOf(verdict),
                                                     wordOf(verdict));
    writeText(out, "],\"shades\":[");
    for (const ShadeRow& shade : shadeRows)
        print<"%s{\"name\":\"%s\",\"symbol\":\"%c\"}">(out, shade.shade == shadeRows.front().shade ? "" : ",",
                                                       shade.word, shade.symbol);
    writeText(out, "],\"changes\":[");
    for (const ChangeKind kind : everyChange)
        print<"%s{\"name\":\"%s\",\"words\":\"%s\"}">(out, kind == everyChange.front() ? "" : ",", jsonNameOf(kind),
                                                      changeWords(kind));
    writeText(out, "],\"rules\":[");
    for (std::size_t rule = 0; rule < profileRuleCount; ++rule)
        print<"%s{\"name\":\"%s\",\"word\":\"%s\"}">(out, rule == 0 ? "" : ",",
                                                     jsonNameOf(static_cast<ProfileRule>(rule)),
                                                     labelOf(static_cast<ProfileRule>(rule)));
    writeText(out, "],\"outcomes\":[");
    // `none` is listed too, and first, although no filter offers it: writePieceProfiles writes the
    // enumerator's digit for each image, and leaving out `none` would shift the others by one.
    for (const ProfileOutcome outcome :
         {ProfileOutcome::none, ProfileOutcome::passed, ProfileOutcome::broken, ProfileOutcome::notJudged})
        print<"%s{\"name\":\"%s\",\"word\":\"%s\"}">(out, outcome == ProfileOutcome::none ? "" : ",",
                                                     jsonNameOf(outcome), wordOf(outcome));
    writeText(out, "]");
}

// The rules of a profile that images break, each once as [its place among
// the rules, its words as the line says them, expected, found, tracks], and
// the sets of them that images break, each once.
void writeBrokenRuleTables(Output& out, const CheckCollection& collection)
{
    // Starts by closing the array of grids and ends with "ruleSets" still open, which
    // writeDataHead closes with its next write. The call therefore fits only between those two.
    writeText(out, "],\"brokenRules\":[");
    for (std::size_t index = 0; index < collection.brokenRuleCount(); ++index) {
        const ReportBrokenRule& broken = collection.brokenRuleAt(static_cast<std::uint32_t>(index));
        print<"%s[%u,">(out, index == 0 ? "\n" : ",\n", static_cast<unsigned>(broken.rule));
        writeData(out, broken.words);
        writeText(out, ",");
        writeData(out, broken.expected);
        writeText(out, ",");
        writeData(out, broken.found);
        writeText(out, ",");
        writeData(out, broken.tracks);
        writeText(out, "]");
    }
    writeText(out, "],\"ruleSets\":[");
    // A set is a list of places among the broken rules written above: [0,2] stands for the first
    // and third of them. An image then needs only the one number of its set.
    for (std::size_t set = 0; set < collection.ruleSetCount(); ++set) {
        const std::vector<std::uint32_t>& rules = collection.ruleSetAt(static_cast<std::int32_t>(set));
        writeText(out, set == 0 ? "\n[" : ",\n[");
        for (std::size_t rule = 0; rule < rules.size(); ++rule)
            print<"%s%u">(out, rule == 0 ? "" : ",", rules[rule]);
        writeText(out, "]");
    }
}

// What every piece of the images' data refers to: the words, the texts,
// grids and broken rules (and sets of them) that images share, and the
// groups of one content.
void writeDataHead(Output& out, const CheckCollection& collection,
                   const std::vector<std::vector<std::uint32_t>>& groups, const PageColumns& columns)
{
    // "images" and "piece" are enough to find an image's data: with 50,000 to a piece, image
    // 120,000 is in piece 2 (counted from 0) at place 20,000. As the type is JSON, the browser
    // does not run the block, and the policy needs no hash for it.
    print<"<script type=\"application/json\" id=\"report-data\">{\"images\":%u,\"piece\":%u,\"changes\":%s,"
          "\"profile\":%s,">(out, collection.images.size(), imagesAPiece, columns.changes ? "true" : "false",
                             columns.profile ? "true" : "false");
    writeWords(out);
    writeText(out, ",\"texts\":[");
    for (std::size_t index = 0; index < collection.textCount(); ++index) {
        writeText(out, index == 0 ? "\n" : ",\n");
        writeData(out, collection.textAt(static_cast<std::uint32_t>(index)));
    }
    writeText(out, "],\"grids\":[");
    for (std::size_t index = 0; index < collection.gridCount(); ++index) {
        const TrackGrid& grid = collection.gridAt(static_cast<std::int32_t>(index));
        print<"%s[%u,%u,%u,%u,">(out, index == 0 ? "\n" : ",\n", grid.firstCylinder, grid.firstHead, grid.cylinders,
                                 grid.heads);
        writeData(out, gridSymbols(grid));
        writeText(out, "]");
    }
    writeBrokenRuleTables(out, collection);
    // The members are places in the whole report, not in a piece, since a group may reach across
    // pieces.
    writeText(out, "],\"groups\":[");
    for (std::size_t group = 0; group < groups.size(); ++group) {
        writeText(out, group == 0 ? "\n[" : ",\n[");
        for (std::size_t member = 0; member < groups[group].size(); ++member)
            print<"%s%u">(out, member == 0 ? "" : ",", groups[group][member]);
        writeText(out, "]");
    }
    writeText(out, "]}</script>\n");
}

// The paths of a piece as lines, each the length of what it shares with the
// line before (in UTF-16 units), a space, and the rest.
void writePiecePaths(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end)
{
    writeText(out, "\"paths\":\"");
    // Empty at the start of each piece, so a piece's first path is written whole behind a 0 and
    // the piece can be read without the one before. "/d/a1.vqd" followed by "/d/a2.vqd" becomes
    // the lines "0 /d/a1.vqd" and "4 2.vqd".
    std::string before;
    for (std::size_t index = first; index < end; ++index) {
        std::string path = shownText(collection.text(collection.images[index].path));
        std::size_t shared = static_cast<std::size_t>(
            std::mismatch(before.begin(), before.end(), path.begin(), path.end()).first - before.begin());
        // Two different characters can begin with the same bytes, as C3 A8 and C3 A9 do. The
        // shared part then ends inside a character, and neither its length in UTF-16 units nor the
        // rest would be proper text, so it is taken back to where the character begins.
        while (shared > 0 && shared < path.size() && (static_cast<std::uint8_t>(path[shared]) & 0xC0) == 0x80)
            --shared;
        // The separator is written as a backslash and an "n", since a JSON string may not hold a
        // bare line break; the script gets a real one when it parses the data. The first space
        // ends the number, so spaces in a path do no harm.
        print<"%s%u ">(out, index == first ? "" : "\\n", utf16Length(std::string_view(path).substr(0, shared)));
        writeDataText(out, std::string_view(path).substr(shared));
        before = std::move(path);
    }
    writeText(out, "\"");
}

// A number for each image of a piece: `-1` where it has none.
template <typename NumberOf>
void writePieceNumbers(Output& out, std::string_view name, std::size_t first, std::size_t end, NumberOf numberOf)
{
    // Starts with a comma, so another member must already stand before it in the object. numberOf
    // is given the place in the whole collection, not in the piece. The numbers themselves are
    // unsigned, so -1 can't be mistaken for one.
    print<",\"%s\":[">(out, name);
    for (std::size_t index = first; index < end; ++index) {
        const std::optional<std::uint64_t> number = numberOf(index);
        if (number)
            print<"%s%u">(out, index == first ? "" : ",", *number);
        else
            print<"%s-1">(out, index == first ? "" : ",");
    }
    writeText(out, "]");
}

// Each image's digests (its content's, then its file's) in 86 characters of
// base64, or 86 '-' where it has none; left out where no image has any.
void writePieceDigests(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end)
{
    const auto begin = collection.images.begin();
    // Decided piece by piece: one piece may have the digests and the next may lack them, so a
    // reader must test for the member in each.
    if (std::none_of(begin + static_cast<std::ptrdiff_t>(first), begin + static_cast<std::ptrdiff_t>(end),
                     [](const PageImage& image) { return image.digests.has_value(); }))
        return;
    writeText(out, ",\"digests\":\"");
    std::string encoded;
    for (std::size_t index = first; index < end; ++index) {
        encoded.clear();
        if (const std::optional<ImageDigests>& digests = collection.images[index].digests) {
            // The two digests are encoded as one run of 64 bytes. 256 bits do not divide by 6, so
            // the 43rd character holds the last 4 bits of the content's digest and the first 2 of
            // the file's: the text can't be cut in half, only decoded as a whole.
            std::array<std::uint8_t, 64> both{};
            std::copy(digests->content.begin(), digests->content.end(), both.begin());
            std::copy(digests->file.begin(), digests->file.end(), both.begin() + 32);
            appendBase64(encoded, both, false);
        } else {
            // Same width as encoded digests, so the image at place 2 starts at character 172
            // whatever came before it. '-' is not in the alphabet used here and can't be the start
            // of a real digest.
            encoded.assign(86, '-');
        }
        writeText(out, encoded);
    }
    writeText(out, "\"");
}

// The changes since an earlier check: two characters an image, its change's
// place among the changes and the verdict before where it differs, each ' '
// where there is none; and the paths moved from, by the image's place in its piece.
void writePieceChanges(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end)
{
    writeText(out, ",\"changes\":\"");
    for (std::size_t index = first; index < end; ++index) {
        const PageImage& image = collection.images[index];
        // One digit holds a value only up to 9, which is plenty for the present kinds and
        // verdicts. The width of two characters is fixed, so the image at place 7 has characters
        // 14 and 15; that is why a missing value is a space and not left out.
        const char change = image.change ? static_cast<char>('0' + static_cast<int>(*image.change)) : ' ';
        const char before = image.verdictBefore ? static_cast<char>('0' + static_cast<int>(*image.verdictBefore)) : ' ';
        const char both[] = {change, before, '\0'};
        writeText(out, both);
    }
    writeText(out, "\",\"moved\":{");
    // Starts empty and becomes a comma after the first entry. The usual test for the piece's first
    // index would not do, as that image may not be a moved one.
    const char* comma = "";
    for (std::size_t index = first; index < end; ++index)
        if (collection.images[index].change == ChangeKind::moved) {
            print<"%s\"%u\":">(out, comma, index - first);
            writeData(out, collection.text(collection.images[index].movedFrom));
            comma = ",";
        }
    writeText(out, "}");
}

// An image's details: [the path's bytes in hex or "", its findings, its
// problems, the problems not listed], each finding [name, 1 for damage or 0,
// message, count, tracks], each problem [name, position, message, track].
void writeImageDetails(Output& out, const CheckCollection& collection, const PageImage& image)
{
    // The hex goes out without escaping, which suits hex digits and the empty text but no other
    // content. The findings and problems hold text from outside and go through writeData.
    print<"[\"%s\",[">(out, collection.text(image.pathHex));
    const char* comma = "";
    for (const PageFinding& finding : collection.findingsOf(image)) {
        print<"%s[">(out, comma);
        writeData(out, finding.name);
        print<",%u,">(out, finding.damage ? 1u : 0u);
        writeData(out, finding.message);
        print<",%u,">(out, finding.count);
        writeData(out, finding.tracks);
        writeText(out, "]");
        comma = ",";
    }
    writeText(out, "],[");
    comma = "";
    const std::vector<PageProblem> problems = collection.problemsOf(image);
    for (const PageProblem& problem : problems) {
        print<"%s[">(out, comma);
        writeData(out, problem.name);
        print<",%u,">(out, problem.position);
        writeData(out, problem.message);
        writeText(out, ",");
        writeData(out, problem.track);
        writeText(out, "]");
        comma = ",";
    }
    // The smaller of the two is taken off, so the unsigned difference can't wrap round: 12
    // problems with 10 listed give 2, and more listed than counted give 0.
    print<"],%u]">(out, image.problemCount - std::min<std::uint64_t>(image.problemCount, problems.size()));
}

void writePieceDetails(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end)
{
    writeText(out, ",\"details\":{");
    const char* comma = "";
    for (std::size_t index = first; index < end; ++index) {
        const PageImage& image = collection.images[index];
        // Images with neither details nor a hex path get no entry, which keeps the data small when
        // most have nothing to tell. The key is the place in the piece, so a missing key means
        // that there is nothing to show.
        if (image.details.length == 0 && image.pathHex.length == 0)
            continue;
        print<"%s\n\"%u\":">(out, comma, index - first);
        writeImageDetails(out, collection, image);
        comma = ",";
    }
    writeText(out, "}");
}

// How each image fared by its profile, one character an image (its
// outcome's place among the outcomes), and of each that breaks it, in
// turn, the set of rules it breaks (among the collection's sets).
void writePieceProfiles(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end)
{
    writeText(out, ",\"profiles\":\"");
    for (std::size_t index = first; index < end; ++index) {
        const char outcome[] = {static_cast<char>('0' + static_cast<int>(collection.images[index].profile)), '\0'};
        writeText(out, outcome);
    }
    // Holds entries only for the images that break their profile, so it is shorter than the other
    // columns and must be read by counting. For passed, broken, passed, broken with the sets 4 and
    // 0 it is [4,0], and the fourth image takes the second entry.
    writeText(out, "\",\"ruleSets\":[");
    const char* comma = "";
    for (std::size_t index = first; index < end; ++index)
        if (collection.images[index].profile == ProfileOutcome::broken) {
            print<"%s%d">(out, comma, collection.images[index].ruleSet);
            comma = ",";
        }
    writeText(out, "]");
}

// One piece of the images' data, column by column: the paths, and of each
// image its verdict's place, size (-1 for none), cylinders, heads, detail
// (among the texts), grid (among the grids, -1 for none), digests, changes,
// profiles and details.
void writePiece(Output& out, const CheckCollection& collection, std::size_t first, std::size_t end,
                const PageColumns& columns)
{
    const std::deque<PageImage>& images = collection.images;
    writeText(out, "<script type=\"application/json\" class=\"report-images\">{");
    // The paths must come first: they are the only member written without a comma before it.
    // Columns that the page lacks are left out altogether, not written empty.
    writePiecePaths(out, collection, first, end);
    writeText(out, ",\"verdicts\":\"");
    for (std::size_t index = first; index < end; ++index) {
        const char verdict[] = {static_cast<char>('0' + static_cast<int>(images[index].verdict)), '\0'};
        writeText(out, verdict);
    }
    writeText(out, "\"");
    using Number = std::optional<std::uint64_t>;
    writePieceNumbers(out, "sizes", first, end, [&](std::size_t index) { return images[index].size; });
    writePieceNumbers(out, "cylinders", first, end, [&](std::size_t index) { return Number(images[index].cylinders); });
    writePieceNumbers(out, "heads", first, end, [&](std::size_t index) { return Number(images[index].heads); });
    // Here "texts" has one number for each image, a place in the list of the same name in the
    // data's head, which holds the texts themselves.
    writePieceNumbers(out, "texts", first, end, [&](std::size_t index) { return Number(images[index].detail); });
    writePieceNumbers(out, "grids", first, end, [&](std::size_t index) {
        return images[index].grid < 0 ? Number() : Number(static_cast<std::uint64_t>(images[index].grid));
    });
    writePieceDigests(out, collection, first, end);
    if (columns.changes)
        writePieceChanges(out, collection, first, end);
    if (columns.profile)
        writePieceProfiles(out, collection, first, end);
    writePieceDetails(out, collection, first, end);
    writeText(out, "}</script>\n");
}

// The head goes first, then the pieces in report order, which the script needs to tell which
// images a piece holds, as a piece does not carry its own number.
void writeData(Output& out, const CheckCollection& collection, const std::vector<std::vector<std::uint32_t>>& groups,
               const PageColumns& columns)
{
    writeDataHead(out, collection, groups, columns);
    // 120,000 images give the pieces from 0, 50,000 and 100,000, the last of them cut off at
    // 120,000. Without images there is only the head.
    for (std::size_t first = 0; first < collection.images.size(); first += imagesAPiece)
        writePiece(out, collection, first, std::min(first + imagesAPiece, collection.images.size()), columns);
}

// The page's own files without CR, as the browser hashes them.
std::string withoutReturns(std::string_view text)
{
    // An HTML parser turns CR LF into LF before the text is hashed, so a digest made with the CRs
    // would not match, and the browser would refuse the style or the script.
    std::string kept(text);
    kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
    return kept;
}

}  // namespace

void writeReportPage(Output& out, const CheckCollection& collection)
{
    // These two strings are both hashed for the policy and written into the page. Any change to
    // them must come before both uses.
    const std::string style = withoutReturns(pageStyle());
    const std::string script = withoutReturns(pageScript());
    // The number of images in the title and header comes from these counts, so it can be higher
    // than the number of images in the data, as with a --quiet report whose summary counts images
    // it does not list.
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
    // Follows its tag directly, as even one line break between the two would be part of the hashed
    // text. It goes out unescaped, so the style sheet must not contain its own closing tag; the
    // same holds for the script below.
    writeText(out, style);
    writeText(out, "</style>\n</head>\n<body>\n");
    writeHeader(out, collection, counts);
    const std::optional<PageProfileCounts> profile = profileCountsOf(collection);
    writeCounts(out, counts, profile);
    const std::optional<ChangeTally> changes = changesOf(collection);
    if (changes)
        writeChanges(out, collection, *changes);
    const PageColumns columns{changes.has_value(), profile.has_value()};
    writeTable(out, collection, columns.changes, columns.profile);
    // Worked out once for both uses, so the number in the section's heading and the groups in the
    // data agree.
    const std::vector<std::vector<std::uint32_t>> groups = contentGroups(collection);
    writeGroups(out, collection, groups.size());
    writeData(out, collection, groups, columns);
    // The script comes last because the browser runs it as soon as it is read: by then the table's
    // frame, the legend and all the data blocks are in the document.
    writeText(out, "<script>");
    writeText(out, script);
    writeText(out, "</script>\n</body>\n</html>\n");
}

}  // namespace disklens
