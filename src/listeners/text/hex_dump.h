// Hex dump lines of stream payloads: the file position of the line's first
// byte (at least five decimal digits), sixteen bytes in hex, and the same
// bytes as characters. Two writers make the same lines: a plain portable one,
// which is also the reference the tests compare the other with, and one for
// x86-64 processors with SSSE3 that builds each full line in vector registers.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <cstdint>

namespace disklens {

enum class HexLineWriter { portable, ssse3 };

bool hasSsse3();

// Lists `bytes` sixteen to a line; `firstOffset` is the file position of the first.
void hexDump(Output& out, StreamBytes bytes, std::uint64_t firstOffset);
void hexDumpWith(HexLineWriter writer, Output& out, StreamBytes bytes, std::uint64_t firstOffset);

}  // namespace disklens
