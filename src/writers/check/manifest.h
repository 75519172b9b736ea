// The manifest of a check (--manifest FILE): one line for each image read
// whole, with the SHA-256 of its file, in the form sha256sum -c verifies.
#pragma once

#include "common/output.h"
#include "common/sha256.h"

#include <string_view>

namespace disklens {

// "HEX  path\n", the path's bytes as they are; a path that holds a
// backslash, a line end or a carriage return as GNU writes it: the line
// begins with a backslash, and those are written "\\", "\n" and "\r".
void writeManifestLine(Output& out, std::string_view path, const Sha256Digest& file);

}  // namespace disklens
