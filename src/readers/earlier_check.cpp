/*
 * Collects the images, summaries and gone paths of earlier reports, then tells what became of each
 * image in a new check. The take overloads run first and fill the lists; a summary closes the
 * images read since the one before it. index() then sorts, joins duplicate paths and builds the
 * two lookup tables, and must come before markPresent, markAbsent and compare, called in that
 * order. Flags on each EarlierImage carry the state between these steps, and the tables hold
 * indices into images_, which keeps the order of the reports. gone and forEachUnseen read the
 * flags last, once the comparisons have claimed their moves.
 */
#include "readers/earlier_check.h"

#include "content/canonical_form.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace disklens {
namespace {

// Paths are kept in blocks of this size; a longer one gets a block of its own.
constexpr std::size_t pathBlock = std::size_t{1} << 20;

// Byte order of the file's SHA-256. indexFiles sorts by it and compare searches by the same order,
// so changing one without the other breaks the binary search.
bool fileBefore(const EarlierImage& a, const EarlierImage& b)
{
    return std::memcmp(a.digests.file.data(), b.digests.file.data(), a.digests.file.size()) < 0;
}

bool sameFile(const EarlierImage& a, const Sha256Digest& file)
{
    return a.digests.file == file;
}

}  // namespace

std::optional<Sha256Digest> digestOfHex(std::string_view hex)
{
    Sha256Digest digest{};
    // Two digits a byte, so 32 bytes need 64 characters. An empty text fails here, which is how
    // take finds that an image has no digest.
    if (hex.size() != digest.size() * 2)
        return std::nullopt;
    const auto digit = [](char symbol) -> int {
        if (symbol >= '0' && symbol <= '9')
            return symbol - '0';
        if (symbol >= 'a' && symbol <= 'f')
            return symbol - 'a' + 10;
        // Upper-case digits end here too, so such a digest is refused and not folded to lower
        // case.
        return -1;
    };
    for (std::size_t at = 0; at < digest.size(); ++at) {
        const int high = digit(hex[at * 2]);
        const int low = digit(hex[at * 2 + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167.
        digest[at] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

// Copies the path into the current block and returns where it lies, without a terminating null:
// the image keeps the length beside it. Blocks are never resized, so views of the paths hold as
// long as this object does.
const char* EarlierCheck::keptPath(std::string_view path)
{
    if (path.empty())
        return nullptr;
    // Both sizes start at 0, so the first path opens a block. The rest of a block too short for
    // the next path stays unused: with 10 bytes left, a path of 30 starts a new block of 1 MiB.
    if (pathBlockSize_ - pathBlockUsed_ < path.size()) {
        pathBlockSize_ = std::max(pathBlock, path.size());
        pathBlocks_.push_back(std::make_unique_for_overwrite<char[]>(pathBlockSize_));
        pathBlockUsed_ = 0;
    }
    char* kept = pathBlocks_.back().get() + pathBlockUsed_;
    std::memcpy(kept, path.data(), path.size());
    pathBlockUsed_ += path.size();
    return kept;
}

// Index 0 is the empty time, entered in advance, so an image whose time is unknown needs no
// special case.
std::uint32_t EarlierCheck::timeIndex(std::string_view time)
{
    if (const auto found = timeIndices_.find(time); found != timeIndices_.end())
        return found->second;
    const auto index = static_cast<std::uint32_t>(times_.size());
    times_.emplace_back(time);
    timeIndices_.emplace(time, index);
    return index;
}

std::string EarlierCheck::take(ReportImage&& image)
{
    if (image.folder)
        return {};  // a folder that could not be read is no image of the collection
    const std::string path = pathBytesOf(image.path, image.pathHex);
    const std::optional<Sha256Digest> file = digestOfHex(image.fileDigest);
    const std::optional<Sha256Digest> content = digestOfHex(image.contentDigest);
    // An image read whole has its digests in a report of --digest; one that could not be read has none.
    if ((!file || !content) && image.verdict != Verdict::unreadable)
        return "an image without its content_digest and sha256: a report of a check without --digest";
    // Image indices and path lengths are kept in 32 bits, so both are bounded before the casts
    // that follow.
    if (images_.size() >= std::numeric_limits<std::uint32_t>::max() - 1 ||
        path.size() > std::numeric_limits<std::uint32_t>::max())
        return "more images than a check holds";
    EarlierImage& earlier = images_.emplace_back();
    earlier.pathBytes = keptPath(path);
    earlier.pathLength = static_cast<std::uint32_t>(path.size());
    earlier.verdict = image.verdict;
    // Both or neither: an unreadable image that gives just one of the digests counts as having
    // none.
    if (file && content) {
        earlier.digests = ImageDigests{*content, *file};
        earlier.hasDigests = true;
    }
    earlier.digestVersion = image.digestVersion;
    return {};
}

std::string EarlierCheck::take(ReportUnseen&& unseen)
{
    ReportImage image;
    image.path = std::move(unseen.path);
    image.pathHex = std::move(unseen.pathHex);
    image.verdict = unseen.verdictBefore;
    image.contentDigest = std::move(unseen.contentDigest);
    image.fileDigest = std::move(unseen.fileDigest);
    image.digestVersion = unseen.digestVersion;
    // The image overload applies the same rules for hex paths, digests and limits. On success it
    // has appended one image, as folder is false here, so back() is the one to mark as carried.
    if (std::string refusal = take(std::move(image)); !refusal.empty())
        return refusal;
    images_.back().carried = true;
    images_.back().lastSeen = timeIndex(unseen.lastSeen);
    return {};
}

std::string EarlierCheck::take(ReportPart&& part)
{
    // A summary that does not give its options passes here; its images were already held to having
    // digests when they were taken.
    if (part.optionsGiven && !part.digest)
        return "a check without --digest";
    if (part.quiet)
        return "a check with --quiet, which leaves out the images that are OK or NOTES";
    // Summaries in a row from one source share its entry and are numbered 1, 2 and so on, which
    // partName uses to tell them apart.
    if (sources_.empty() || sources_.back() != part.source) {
        sources_.push_back(part.source);
        checksOfSource_.push_back(0);
    }
    const auto source = static_cast<std::uint32_t>(sources_.size() - 1);
    const auto index = static_cast<std::uint32_t>(partNames_.size());
    partNames_.push_back({source, ++checksOfSource_.back()});
    // A start in another form counts as unknown, because joinDuplicates compares times as text.
    const std::uint32_t started = timeIndex(isUtcTime(part.started) ? part.started : "");
    // A summary comes after its images, so those from partFirst_ on are its own. A carried image
    // keeps the time its report gave; one that was seen gets the start of this check.
    for (std::size_t image = partFirst_; image < images_.size(); ++image) {
        images_[image].part = index;
        if (!images_[image].carried)
            images_[image].lastSeen = started;
    }
    partFirst_ = images_.size();
    parts_.push_back(std::move(part));
    return {};
}

std::string EarlierCheck::folder() const
{
    if (images_.empty())
        return {};
    // Shrinks the common prefix path by path: "/a/disks/x1.img" and "/a/disks/x2.img" leave
    // "/a/disks/x".
    std::string_view common = images_.front().path();
    for (const EarlierImage& image : images_) {
        const std::string_view path = image.path();
        const auto differ = std::mismatch(common.begin(), common.end(), path.begin(), path.end());
        common = common.substr(0, static_cast<std::size_t>(differ.first - common.begin()));
    }
    // Cutting after the last separator drops a shared start of file names, so "/a/disks/x" becomes
    // "/a/disks/". Without a separator there is no common folder.
    const std::size_t slash = common.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? std::string_view() : common.substr(0, slash + 1));
}

// Gone from the earlier check, and so from this comparison; the parts that did not see it carry it unseen.
std::string EarlierCheck::take(ReportGone&& gone)
{
    gonePaths_.push_back(pathBytesOf(gone.path, gone.pathHex));
    return {};
}

void EarlierCheck::unclosed(std::string_view source)
{
    unclosedSources_.emplace_back(source);
}

std::string EarlierCheck::partName(std::uint32_t part) const
{
    const PartName& name = partNames_[part];
    std::string named = "'" + sources_[name.source] + "'";
    if (checksOfSource_[name.source] > 1)
        named += " (its check " + std::to_string(name.ordinal) + ")";
    return named;
}

// The images of one path in the joined parts: seen by one check, it is that
// check's; seen by none, it is carried by the one that saw it last.
std::string EarlierCheck::joinDuplicates()
{
    // byPath_ is sorted, so the images of one path lie side by side in [first, end), and one of
    // them at most is kept.
    for (std::size_t first = 0; first < byPath_.size();) {
        std::size_t end = first + 1;
        while (end < byPath_.size() && images_[byPath_[end]].path() == images_[byPath_[first]].path())
            ++end;
        std::size_t kept = first;
        for (std::size_t at = first + 1; at < end; ++at) {
            EarlierImage& keeper = images_[byPath_[kept]];
            EarlierImage& other = images_[byPath_[at]];
            if (!keeper.carried && !other.carried) {
                const std::string path(keeper.path());
                if (keeper.part == other.part)
                    return "a path checked twice in " + partName(keeper.part) + ": " + path;
                return "a path checked in two parts, " + partName(keeper.part) + " and " + partName(other.part) + ": " +
                       path;
            }
            // Seen beats carried, and of two carried the later time wins. In the UTC form text
            // order is time order, and the empty time sorts before the rest. On a tie the one read
            // first stays.
            const bool otherWins =
                keeper.carried && (!other.carried || times_[other.lastSeen] > times_[keeper.lastSeen]);
            (otherWins ? keeper : other).dropped = true;
            if (otherWins)
                kept = at;
            ++dropped_;
        }
        // Gone by the evidence of one part, and carried unseen by the others: it was reported gone.
        EarlierImage& keeper = images_[byPath_[kept]];
        // Only a carried image yields to a gone path; one that a check saw stays. The search
        // relies on index() having sorted gonePaths_.
        if (keeper.carried && std::binary_search(gonePaths_.begin(), gonePaths_.end(), keeper.path())) {
            keeper.dropped = true;
            ++dropped_;
        }
        first = end;
    }
    // Erased only after the walk, whose positions would shift otherwise. From here each path
    // occurs once in byPath_, so a lookup finds the one image that counts.
    std::erase_if(byPath_, [&](std::uint32_t index) { return images_[index].dropped; });
    gonePaths_ = {};
    return {};
}

// The images read whole by their file's sha256, those of one file in the report's order.
void EarlierCheck::indexFiles()
{
    for (std::uint32_t index = 0; index < images_.size(); ++index)
        if (images_[index].hasDigests && !images_[index].dropped)
            byFile_.push_back(index);
    std::stable_sort(byFile_.begin(), byFile_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return fileBefore(images_[a], images_[b]); });
    // Each entry starts at its own position, but compare uses only the one at a file's first
    // image. With files A, B, B, C, the cursor for B is entry 1; it starts at 1 and has run out at
    // 3.
    fileUnclaimed_.resize(byFile_.size());
    for (std::size_t at = 0; at < byFile_.size(); ++at)
        fileUnclaimed_[at] = static_cast<std::uint32_t>(at);
}

std::string EarlierCheck::index()
{
    byPath_.resize(images_.size());
    for (std::uint32_t index = 0; index < images_.size(); ++index)
        byPath_[index] = index;
    // Stable, so images of one path stay in the order they were read, which settles ties in
    // joinDuplicates.
    std::stable_sort(byPath_.begin(), byPath_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return images_[a].path() < images_[b].path(); });
    std::sort(gonePaths_.begin(), gonePaths_.end());
    if (std::string refusal = joinDuplicates(); !refusal.empty())
        return refusal;
    indexFiles();
    return {};
}

void EarlierCheck::markPresent(std::string_view path)
{
    const auto found =
        std::lower_bound(byPath_.begin(), byPath_.end(), path,
                         [&](std::uint32_t index, std::string_view key) { return images_[index].path() < key; });
    if (found != byPath_.end() && images_[*found].path() == path)
        images_[*found].present = true;
}

void EarlierCheck::markAbsent(const std::function<bool(std::string_view path)>& shownAbsent)
{
    // An image that is neither present nor shown absent keeps both flags false; it can be no
    // move's origin and ends up among the unseen.
    for (EarlierImage& image : images_)
        if (!image.dropped && !image.present)
            image.absent = shownAbsent(image.path());
}

// The bytes of an image under the same path, then and now.
ChangeKind EarlierCheck::bytesChange(const EarlierImage& before, const ImageNow& now)
{
    if (!before.hasDigests && now.digests == nullptr)
        return ChangeKind::unchanged;  // read whole neither then nor now: nothing to tell apart
    if (!before.hasDigests || now.digests == nullptr)
        return ChangeKind::contentChanged;  // what was read then cannot be read now, or the other way round
    // Content digests of two versions cannot be compared, so the file's SHA-256 alone decides;
    // with other file bytes the result is then contentChanged, even where the content may be the
    // same.
    if (before.digestVersion != now.digestVersion)
        bySha256Alone_ = true;
    if (before.digests.file == now.digests->file)
        return ChangeKind::unchanged;
    if (before.digestVersion == now.digestVersion && before.digests.content == now.digests->content)
        return ChangeKind::containerChanged;
    return ChangeKind::contentChanged;
}

ImageChange EarlierCheck::compare(const ImageNow& now)
{
    ImageChange change;
    EarlierImage* before = nullptr;
    const auto found =
        std::lower_bound(byPath_.begin(), byPath_.end(), now.path,
                         [&](std::uint32_t index, std::string_view key) { return images_[index].path() < key; });
    if (found != byPath_.end() && images_[*found].path() == now.path) {
        before = &images_[*found];
        before->seen = true;
        // A path found in the earlier check is settled by its bytes alone and is never looked up
        // as a move.
        change.kind = bytesChange(*before, now);
    } else if (now.digests != nullptr) {
        const auto first = std::lower_bound(
            byFile_.begin(), byFile_.end(), now.digests->file, [&](std::uint32_t index, const Sha256Digest& file) {
                return std::memcmp(images_[index].digests.file.data(), file.data(), file.size()) < 0;
            });
        if (first != byFile_.end() && sameFile(images_[*first], now.digests->file)) {
            // Those passed over are present, unseen or claimed for good: each is passed once in the whole check.
            std::uint32_t& next = fileUnclaimed_[static_cast<std::size_t>(first - byFile_.begin())];
            // The flags present and absent must be final before the first compare, as the cursor
            // never steps back. This keeps many copies of one file from being scanned anew for
            // each image.
            while (next < byFile_.size() && sameFile(images_[byFile_[next]], now.digests->file) &&
                   (images_[byFile_[next]].present || !images_[byFile_[next]].absent || images_[byFile_[next]].claimed))
                ++next;
            // The cursor may have run past the last image of this file, and then nothing is left
            // to claim and the image counts as added.
            if (next < byFile_.size() && sameFile(images_[byFile_[next]], now.digests->file)) {
                EarlierImage& moved = images_[byFile_[next]];
                moved.claimed = true;
                before = &moved;
                change = {ChangeKind::moved, std::string(moved.path())};
            }
        }
    }
    if (before == nullptr) {
        change.kind = ChangeKind::added;
        return change;
    }
    ++matched_;
    if (before->verdict != now.verdict)
        change.verdictBefore = before->verdict;
    return change;
}

bool EarlierCheck::isGone(const EarlierImage& image, bool interrupted) const
{
    // An interrupted check has no gone images: those absent and unclaimed go to forEachUnseen
    // instead, and so are carried forward rather than lost.
    return !interrupted && image.absent && !image.claimed;
}

std::vector<const EarlierImage*> EarlierCheck::gone(bool interrupted) const
{
    std::vector<const EarlierImage*> gone;
    for (const EarlierImage& image : images_)
        if (!image.dropped && isGone(image, interrupted))
            gone.push_back(&image);
    return gone;
}

void EarlierCheck::forEachUnseen(bool interrupted, const std::function<void(const EarlierImage&)>& take) const
{
    for (const EarlierImage& image : images_)
        if (!image.dropped && !image.seen && !image.claimed && !isGone(image, interrupted))
            take(image);
}

}  // namespace disklens
