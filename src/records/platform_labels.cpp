#include "records/records.h"

#include <array>

namespace disklens {
namespace {

// Every label but "C64" ends in a blank that parts it from the next one when
// the four platforms are printed back to back.
constexpr std::array<const char*, 10> platformLabels = {
    "", "Amiga ", "Atari ST ", "PC ", "Amstrad CPC ", "Spectrum ", "Sam Coupe ", "Archimedes ", "C64", "Atari 8-bit ",
};

}  // namespace

const NameTable platformNames{platformLabels, "Unknown "};

}  // namespace disklens
