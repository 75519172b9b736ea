#include "readers/earlier_check.h"

#include <algorithm>

#include "content/canonical_form.h"

#include <limits>

namespace disklens {
namespace {

std::string_view bytesOf(const Sha256Digest& digest)
{
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

std::optional<Sha256Digest> digestOfHex(std::string_view hex)
{
    Sha256Digest digest{};
    if (hex.size() != digest.size() * 2)
        return std::nullopt;
    const auto digit = [](char symbol) -> int {
        if (symbol >= '0' && symbol <= '9')
            return symbol - '0';
        if (symbol >= 'a' && symbol <= 'f')
            return symbol - 'a' + 10;
        return -1;
    };
    for (std::size_t at = 0; at < digest.size(); ++at) {
        const int high = digit(hex[at * 2]);
        const int low = digit(hex[at * 2 + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[at] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

std::string EarlierCheck::take(ReportImage&& image)
{
    EarlierImage earlier;
    earlier.path = pathBytesOf(image.path, image.pathHex);
    earlier.verdict = image.verdict;
    const std::optional<Sha256Digest> file = digestOfHex(image.fileDigest);
    const std::optional<Sha256Digest> content = digestOfHex(image.contentDigest);
    // An image read whole has its digests in a report of --digest; one that could not be read has none.
    if ((!file || !content) && image.verdict != Verdict::unreadable)
        return "an image without its content_digest and sha256: a report of a check without --digest";
    if (file && content)
        earlier.digests = ImageDigests{*content, *file};
    earlier.digestVersion = image.digestVersion;
    if (images_.size() == std::numeric_limits<std::uint32_t>::max() - 1)
        return "more images than a check holds";
    images_.push_back(std::move(earlier));
    return {};
}

std::string EarlierCheck::take(ReportPart&& part)
{
    if (part.optionsGiven && !part.digest)
        return "a check without --digest";
    if (part.quiet)
        return "a check with --quiet, which leaves out the images that are OK or NOTES";
    parts_.push_back(std::move(part));
    return {};
}

std::string EarlierCheck::folder() const
{
    if (images_.empty())
        return {};
    std::string_view common = images_.front().path;
    for (const EarlierImage& image : images_) {
        const auto differ = std::mismatch(common.begin(), common.end(), image.path.begin(), image.path.end());
        common = common.substr(0, static_cast<std::size_t>(differ.first - common.begin()));
    }
    const std::size_t slash = common.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? std::string_view() : common.substr(0, slash + 1));
}

// Gone from the earlier check, and so from this comparison.
std::string EarlierCheck::take(ReportGone&&)
{
    return {};
}

// The images of a check that was killed are still those it found.
void EarlierCheck::unclosed(std::string_view) {}

std::string EarlierCheck::index()
{
    byPath_.reserve(images_.size());
    byFile_.reserve(images_.size());
    for (std::uint32_t index = 0; index < images_.size(); ++index) {
        EarlierImage& image = images_[index];
        if (!byPath_.emplace(image.path, index).second)
            return "a path checked twice: " + image.path;
        if (!image.digests)
            continue;
        const auto [file, added] = byFile_.emplace(bytesOf(image.digests->file), FileImages{index, index + 1});
        if (added)
            continue;
        images_[file->second.last].nextSameFile = index + 1;
        file->second.last = index;
    }
    return {};
}

void EarlierCheck::markPresent(std::string_view path)
{
    if (const auto found = byPath_.find(path); found != byPath_.end())
        images_[found->second].present = true;
}

// The bytes of an image under the same path, then and now.
ChangeKind EarlierCheck::bytesChange(const EarlierImage& before, const ImageNow& now)
{
    if (!before.digests && now.digests == nullptr)
        return ChangeKind::unchanged;  // read whole neither then nor now: nothing to tell apart
    if (!before.digests || now.digests == nullptr)
        return ChangeKind::contentChanged;  // what was read then cannot be read now, or the other way round
    if (before.digestVersion != now.digestVersion)
        bySha256Alone_ = true;
    if (before.digests->file == now.digests->file)
        return ChangeKind::unchanged;
    if (before.digestVersion == now.digestVersion && before.digests->content == now.digests->content)
        return ChangeKind::containerChanged;
    return ChangeKind::contentChanged;
}

ImageChange EarlierCheck::compare(const ImageNow& now)
{
    ImageChange change;
    const EarlierImage* before = nullptr;
    if (const auto found = byPath_.find(now.path); found != byPath_.end()) {
        before = &images_[found->second];
        change.kind = bytesChange(*before, now);
    } else if (const auto file = now.digests != nullptr ? byFile_.find(bytesOf(now.digests->file)) : byFile_.end();
               file != byFile_.end()) {
        // Those passed over are present or claimed for good: each is passed once in the whole check.
        std::uint32_t& next = file->second.unclaimed;
        while (next != 0 && (images_[next - 1].present || images_[next - 1].claimed))
            next = images_[next - 1].nextSameFile;
        if (next != 0) {
            EarlierImage& moved = images_[next - 1];
            moved.claimed = true;
            before = &moved;
            change = {ChangeKind::moved, moved.path};
        }
    }
    if (before == nullptr)
        change.kind = ChangeKind::added;
    else if (before->verdict != now.verdict)
        change.verdictBefore = before->verdict;
    return change;
}

std::vector<const EarlierImage*> EarlierCheck::gone() const
{
    std::vector<const EarlierImage*> gone;
    for (const EarlierImage& image : images_)
        if (!image.present && !image.claimed)
            gone.push_back(&image);
    return gone;
}

}  // namespace disklens
