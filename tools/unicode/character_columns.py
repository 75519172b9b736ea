#!/usr/bin/env python3
"""Writes src/common/character_columns_table.h from the Unicode data of this
Python: the characters a terminal shows two columns wide (East Asian Wide and
Fullwidth) and those it shows in none (combining marks, and the Hangul vowels
and finals that join the syllable before them).
    python3 tools/unicode/character_columns.py > src/common/character_columns_table.h
"""
import sys
import unicodedata


def ranges(wanted):
    found = []
    start = None
    for code in range(0x110000 + 1):
        inside = code < 0x110000 and wanted(code)
        if inside and start is None:
            start = code
        elif not inside and start is not None:
            found.append((start, code - 1))
            start = None
    return found


def wide(code):
    # An unassigned code point is left narrow: this Python calls some of them wide.
    character = chr(code)
    return unicodedata.category(character) != "Cn" and unicodedata.east_asian_width(character) in ("W", "F")


def zero(code):
    character = chr(code)
    return unicodedata.category(character) in ("Mn", "Me") or 0x1160 <= code <= 0x11FF or 0xD7B0 <= code <= 0xD7FF


def table(name, found):
    lines = [f"inline constexpr CodePointRange {name}[] = {{"]
    row = []
    for first, last in found:
        row.append(f"{{0x{first:X}, 0x{last:X}}},")
        if len(row) == 4:
            lines.append("    " + " ".join(row))
            row = []
    if row:
        lines.append("    " + " ".join(row))
    lines.append("};")
    return "\n".join(lines)


def main():
    out = sys.stdout
    out.write(f"// Written by tools/unicode/character_columns.py from Unicode {unicodedata.unidata_version}; not by hand.\n")
    out.write("#pragma once\n\n#include <cstdint>\n\nnamespace disklens {\n\n")
    out.write("struct CodePointRange {\n    std::uint32_t first;\n    std::uint32_t last;\n};\n\n")
    out.write("// Two columns: East Asian Wide and Fullwidth.\n")
    out.write(table("twoColumnCharacters", ranges(wide)) + "\n\n")
    out.write("// No column: combining marks, and the Hangul vowels and finals that join a syllable.\n")
    out.write(table("zeroColumnCharacters", ranges(zero)) + "\n\n")
    out.write("}  // namespace disklens\n")


main()
