#include "driver/content_reading.h"

#include "common/hashing_thread.h"
#include "common/listener_pair.h"
#include "content/block_views.h"
#include "content/canonical_form.h"
#include "decoders/trackdata/block_walk.h"
#include "driver/driver.h"
#include "listeners/content/block_form_writer.h"

#include <span>

namespace disklens {
namespace {

using ModelAndContent = ListenerPair<DiskModel, ContentListener>;

// The walk over each block's descriptors compiled for the pair, as a run of
// the model alone has it; the content listener sees the block's bytes first.
void walkForBoth(Run& run, std::span<std::uint8_t> block, std::uint32_t count, std::uint64_t blockStart)
{
    auto& both = static_cast<ModelAndContent&>(run.listener);
    both.second().blockBytes(block);
    walkDescriptors(both, run, block, count, blockStart);
}

}  // namespace

void readContent(ImageInput& input, std::string_view path, DiskModel& model, ContentListener& content,
                 InputObserver& observer)
{
    input.observer = &observer;
    ModelAndContent both(model, content);
    Run run{both, both.needs()};
    run.descriptorWalk = walkForBoth;
    runListing(input, path, run);
    input.observer = nullptr;
}

void writeBlockForm(const BlockReading& block, bool fuzzyPayloads, FormHasher& form)
{
    BlockFormWriter writer(form, fuzzyPayloads);
    // The walk's problems, which the block's first reading reported already, go nowhere.
    BlockViews problems;
    Run run{problems, problems.needs()};
    run.state.encoderType = block.encoderType;
    // The walk changes a block only to convert its descriptors in place, which
    // this run does not ask for: the block is walked where it lies, uncopied,
    // whatever its size.
    const std::span<std::uint8_t> bytes(const_cast<std::uint8_t*>(block.bytes.data()), block.bytes.size());
    walkDescriptors(writer, run, bytes, block.descriptors, 0);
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
