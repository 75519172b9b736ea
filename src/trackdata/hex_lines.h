// The two writers of hex dump lines: a portable one, and one for x86-64
// processors with SSSE3 that builds a whole line in vector registers. They
// write the same bytes; hexDump takes the fastest one the processor has.
#pragma once

#include "trackdata/trackdata.h"

namespace disklens {

enum class HexLineWriter { portable, ssse3 };

bool hasSsse3();
void hexDumpWith(HexLineWriter writer, Output& out, StreamBytes bytes, std::uint64_t firstOffset);

}  // namespace disklens
