/*
 * Reads the list in pieces of 64 KiB and cuts them at the separator; a path that runs over the end
 * of a piece is gathered in `path` until its separator, or the end of the list, arrives.
 */
#include "driver/path_list.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace disklens {

bool readPathList(std::FILE* list, char separator, const std::function<void(const std::string& path)>& take)
{
    std::array<char, 1 << 16> piece{};
    std::string path;  // what a piece left unfinished
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), list);
        for (const char *at = piece.data(), *end = piece.data() + got; at < end;) {
            const auto* ending =
                static_cast<const char*>(std::memchr(at, separator, static_cast<std::size_t>(end - at)));
            if (ending == nullptr) {
                path.append(at, end);
                break;
            }
            path.append(at, ending);
            // Tested on the gathered path, not on the piece, so that a CR ending one piece is
            // dropped when its LF begins the next.
            if (separator == '\n' && path.ends_with('\r'))
                path.pop_back();  // a line end written on Windows
            if (!path.empty())
                take(path);
            path.clear();
            at = ending + 1;
        }
        // A short read is the end or an error. On an error the unfinished path is not handed on,
        // as it may be cut off.
        if (got < piece.size()) {
            if (std::ferror(list) != 0) {
                if (errno == 0)
                    errno = EIO;
                return false;
            }
            if (!path.empty())
                take(path);
            return true;
        }
    }
}

}  // namespace disklens
