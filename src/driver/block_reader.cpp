#include "driver/block_reader.h"

#include "common/crc32.h"

namespace disklens {

bool BlockReader::read(const BlockLocation& location, BlockBytes& block)
{
    // Forward from where the last block ended; a block before it takes the file from its start.
    if (!file_ || location.start < input_.position) {
        file_ = openImage(path_);
        if (!file_)
            return false;
        input_ = fileInput(file_.get());
    }
    return skipBytes(input_, location.start - input_.position) == ReadOutcome::complete &&
           readBlock(input_, location.size, block) == ReadOutcome::complete &&
           crc32Update(block.bytes(), 0) == location.crc;
}

}  // namespace disklens
