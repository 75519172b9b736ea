// Compiled by ctest twice: a field as wide as the formatter allows must
// compile, one wider must not, since it could not fit the smallest buffer.
#include "common/format.h"

void formatsAField(disklens::Output& out)
{
#if WIDE
    disklens::print<"[%257u]">(out, 1u);
#else
    disklens::print<"[%256u]">(out, 1u);
#endif
}
