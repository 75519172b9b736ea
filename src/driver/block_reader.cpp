#include "driver/block_reader.h"

#include "common/crc32.h"

namespace disklens {

bool BlockReader::read(const BlockPlace& place, BlockBytes& block)
{
    // Forward from where the last block ended; a block before it takes the file from its start.
    if (!file_ || place.start < input_.position) {
        file_ = openImage(path_);
        if (!file_)
            return false;
        input_ = fileInput(file_.get());
    }
    return skipBytes(input_, place.start - input_.position) == ReadOutcome::complete &&
           readBlock(input_, place.size, block) == ReadOutcome::complete && crc32Update(block.bytes(), 0) == place.crc;
}

}  // namespace disklens
