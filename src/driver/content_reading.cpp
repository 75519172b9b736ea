#include "driver/content_reading.h"

#include "common/hashing_observer.h"
#include "common/listener_pair.h"
#include "driver/driver.h"
#include "listeners/content/canonical_form.h"

namespace disklens {

Sha256Digest readContent(ImageInput& input, std::string_view path, DiskModel& model, ContentListener& content)
{
    HashingObserver fileHash;
    input.observer = &fileHash;
    ListenerPair both(model, content);
    runListing(input, path, both);
    if (!model.halted())
        passTheRest(input);
    input.observer = nullptr;
    return fileHash.finish();
}

std::optional<ImageDigests> readWithDigests(ImageInput& input, std::string_view path, DiskModel& model)
{
    ContentListener content(false);
    const Sha256Digest file = readContent(input, path, model, content);
    if (input.failed || model.halted() || !model.disk().unreadable.empty())
        return std::nullopt;
    return ImageDigests{contentDigest(model.disk(), content.content(), file), file};
}

}  // namespace disklens
