// One reading of an image for its content: the disk model and the content
// summary take the decoders' reports while an observer sees every byte of
// the file, those the records leave included (of a stream of unknown size,
// up to mostReadOn past them; of a file that is not an image, no more than
// the model reads). --diff compares the files' bytes so, and --check
// --digest hashes them.
#pragma once

#include "common/hashing_thread.h"
#include "common/image_input.h"
#include "listeners/content/content_listener.h"
#include "model/disk_model.h"
#include "model/verdict.h"

#include <optional>
#include <string_view>

namespace disklens {

void readContent(ImageInput& input, std::string_view path, DiskModel& model, ContentListener& content,
                 InputObserver& observer);

// The canonical form of a block, walked again from its bytes: what
// FormComparison has written where two images' blocks of a track differ.
void writeBlockForm(const BlockReading& block, bool fuzzyPayloads, FormHasher& form);

// --check --digest: the model's reading, with the content digest (its
// fuzzy payloads left out) and the file's; nothing for an image that could
// not be read whole (a stream whose end was not found included) or is not an
// image. `hashing` says where the file and the blocks' forms are hashed.
std::optional<ImageDigests> readWithDigests(ImageInput& input, std::string_view path, DiskModel& model,
                                            HashOn hashing = HashOn::ownThread);

}  // namespace disklens
