/*
 * Writes one manifest line, escaping the path only when a byte in it would break the line format.
 */
#include "writers/check/manifest.h"

#include "common/format.h"

namespace disklens {

void writeManifestLine(Output& out, std::string_view path, const Sha256Digest& file)
{
    constexpr std::string_view escapedBytes = "\\\n\r";
    // sha256sum -c reads standard input for a name "-".
    if (path == "-")
        path = "./-";
    // Decided before the hash is written, since the backslash that announces the escapes opens the
    // line.
    const bool escaped = path.find_first_of(escapedBytes) != std::string_view::npos;
    print<"%s%s  ">(out, escaped ? "\\" : "", std::string_view(sha256Hex(file)));
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t special = path.find_first_of(escapedBytes, start);
        // With no special byte left, the count is npos minus start, and substr cuts it to the
        // path's end.
        writeText(out, path.substr(start, special - start));
        if (special == std::string_view::npos)
            break;
        writeText(out, path[special] == '\\' ? "\\\\" : path[special] == '\n' ? "\\n" : "\\r");
        start = special + 1;
    }
    writeText(out, "\n");
}

}  // namespace disklens
