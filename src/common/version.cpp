/*
 * Returns the version text that DISKLENS_VERSION holds at compile time.
 */
#include "common/version.h"

namespace disklens {

const char* toolVersion()
{
    return DISKLENS_VERSION;
}

}  // namespace disklens
