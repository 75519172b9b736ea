#include "driver/content_reading.h"

#include "common/hashing_observer.h"
#include "common/listener_pair.h"
#include "driver/driver.h"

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

}  // namespace disklens
