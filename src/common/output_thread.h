// A sink that writes on a thread of its own: while one buffer is written,
// the next is filled. Buffers are handed over whole and come back empty, so
// a listing to a file or pipe costs its formatting or its writing, whichever
// is slower, not both one after the other.
#pragma once

#include "common/output_sink.h"

#include <memory>

namespace disklens {

// Writes what it is given to `destination`, in order, from a second thread.
// The first failed write is reported at the next buffer handed over; nothing
// is written after it.
std::unique_ptr<OutputSink> writerThreadSink(std::unique_ptr<OutputSink> destination);

}  // namespace disklens
