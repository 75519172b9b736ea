#include "driver/content_reading.h"

#include "common/hashing_thread.h"
#include "common/listener_pair.h"
#include "content/canonical_form.h"
#include "driver/driver.h"

namespace disklens {

void readContent(ImageInput& input, std::string_view path, DiskModel& model, ContentListener& content,
                 InputObserver& observer)
{
    input.observer = &observer;
    ListenerPair both(model, content);
    runListing(input, path, both);
    input.observer = nullptr;
}

std::optional<ImageDigests> readWithDigests(ImageInput& input, std::string_view path, DiskModel& model, HashOn hashing)
{
    ContentListener content(ContentListener::FuzzyBytes::notContent, hashing);
    HashingThread fileHash(hashing);
    readContent(input, path, model, content, fileHash);
    fileHash.endPiece(0);
    const Sha256Digest file = fileHash.finish().front().digest;
    // Past the end of a stream that was not seen, neither the file nor the content is known whole.
    if (input.failed || model.halted() || !model.disk().isImage() || input.endNotFound)
        return std::nullopt;
    return ImageDigests{contentDigest(model.disk(), content.content(), file), file};
}

}  // namespace disklens
