// Tables indexed by an enumeration: a check, at compile time, that row n
// describes enumerator n, so that a lookup by value can never find another's row.
#pragma once

#include <cstddef>

namespace disklens {

template <typename Rows, typename Key>
constexpr bool inEnumOrder(const Rows& rows, Key key)
{
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (static_cast<std::size_t>(key(rows[index])) != index)
            return false;
    return true;
}

}  // namespace disklens
