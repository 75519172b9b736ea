// Shared pieces of the listing: byte order, checksums, bounds, labels, output,
// the image input and the run's options and state.
#pragma once

#include "common/bounds.h"
#include "common/byte_order.h"
#include "common/crc32.h"
#include "common/format.h"
#include "common/image_input.h"
#include "common/listing.h"
#include "common/name_table.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace disklens {

// Copies a record body into `Record`, a plain structure of 32-bit words.
// Decoders check the body's size first; a shorter body would leave zeros.
template <typename Record>
Record wordsAs(BodyWords words)
{
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % 4 == 0);
    Record record{};
    std::memcpy(&record, words.data(), std::min(sizeof record, words.size()));
    return record;
}

}  // namespace disklens
