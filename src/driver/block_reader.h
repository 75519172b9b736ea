// Reads a data block of an image again, by where the first reading found it:
// --diff reads only the blocks of the tracks it describes a second time.
#pragma once

#include "common/image_input.h"
#include "content/content_summary.h"
#include "driver/image_files.h"

namespace disklens {

class BlockReader {
public:
    explicit BlockReader(const char* path) : path_(path) {}

    // The block at `location`, valid until the next read; false when it cannot be
    // read whole or is no longer the block the first reading found there.
    bool read(const BlockLocation& location, BlockBytes& block);

private:
    const char* path_;
    FileHandle file_;
    ImageInput input_;
};

}  // namespace disklens
