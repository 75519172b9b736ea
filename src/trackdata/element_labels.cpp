/*
 * Defines the label tables for data and gap stream elements; both give NameTable "Unknown" along
 * with their own array of labels.
 */
#include "trackdata/trackdata.h"

#include <array>

namespace disklens {
namespace {

constexpr std::array<const char*, 6> dataElementLabels = {"Invalid", "Sync", "Data", "Gap", "Raw", "Fuzzy"};
constexpr std::array<const char*, 3> gapElementLabels = {"Invalid", "StreamLength", "Data"};

}  // namespace

const NameTable dataElementNames{dataElementLabels, "Unknown"};
const NameTable gapElementNames{gapElementLabels, "Unknown"};

}  // namespace disklens
