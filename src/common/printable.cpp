/*
 * Copies a path byte by byte, putting '?' where a control character stands.
 */
#include "common/printable.h"

namespace disklens {

std::string printablePath(std::string_view path)
{
    std::string shown;
    shown.reserve(path.size());
    for (std::size_t index = 0; index < path.size(); ++index) {
        const auto byte = static_cast<unsigned char>(path[index]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && index + 1 < path.size() && static_cast<unsigned char>(path[index + 1]) >= 0x80 &&
                   static_cast<unsigned char>(path[index + 1]) <= 0x9F) {
            // C2 9B gives one '?', not two: the extra step passes the second byte, which would
            // otherwise be copied.
            shown += '?';
            ++index;
        } else {
            shown += path[index];
        }
    }
    return shown;
}

}  // namespace disklens
