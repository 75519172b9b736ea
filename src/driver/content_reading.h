// One reading of an image for its content: the disk model and the content
// summary take the decoders' reports while the file's bytes are hashed on
// the way, the bytes the records leave included. --diff and --check
// --digest read so.
#pragma once

#include "common/image_input.h"
#include "common/sha256.h"
#include "listeners/content/content_listener.h"
#include "listeners/model/disk_model.h"

#include <optional>
#include <string_view>

namespace disklens {

// Returns the SHA-256 of the file; meaningful unless the input failed or the model was halted.
Sha256Digest readContent(ImageInput& input, std::string_view path, DiskModel& model, ContentListener& content);

// --check --digest: the model's reading, with the content digest (its
// fuzzy payloads left out) and the file's; nothing for an image that could
// not be read whole or is not an image.
std::optional<ImageDigests> readWithDigests(ImageInput& input, std::string_view path, DiskModel& model);

}  // namespace disklens
