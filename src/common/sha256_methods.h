// The ways Sha256 can compress its blocks; they give the same digest. The
// extensions method uses the SHA instructions of x86-64 processors that have
// them; Sha256() picks it when it can, and a hasher asked for it on a
// processor without them compresses portably.
#pragma once

namespace disklens {

enum class Sha256Method { portable, shaExtensions };

bool hasShaExtensions();

}  // namespace disklens
