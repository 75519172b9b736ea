// Labels for codes read from the image. A code past the end of a table gets
// the table's fallback label, so no code can index outside it.
#pragma once

#include <cstdint>
#include <span>

namespace disklens {

struct NameTable {
    std::span<const char* const> labels;
    const char* fallback;
};

constexpr const char* labelOf(const NameTable& table, std::uint32_t code)
{
    return code < table.labels.size() ? table.labels[code] : table.fallback;
}

}  // namespace disklens
