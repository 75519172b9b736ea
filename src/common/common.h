// Shared pieces of the decoding: byte order, checksums, bounds, the
// record layouts, the image input, the listener interface and the run's
// options and state.
#pragma once

#include "common/bounds.h"
#include "common/byte_order.h"
#include "common/crc32.h"
#include "common/image_input.h"
#include "common/listener.h"
#include "common/record_layouts.h"
#include "common/run.h"
