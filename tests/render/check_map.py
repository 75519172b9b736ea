#!/usr/bin/env python3
"""Checks one map against the track table of the same image, and its renderings.

    check_map.py MAP.svg TRACKS.txt [RINGS] [--png PICTURE.png]...

MAP.svg is parsed with a real XML parser and must hold printable ASCII only,
no script and no reference outside itself, a title for every ring and arc,
as many rings as the table has tracks in the picture (RINGS, when given, must
agree too), damaged arcs exactly when the table's grid has damaged tracks,
and the damage banner exactly when the table says the image is damaged or
unreadable. Each PNG must not be blank, and must show a damage colour (of
damaged data or of a damaged gap) inside the discs exactly when the map has
damaged arcs. Exits 1 on the first
failure, with what failed.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"
# The hatched fills of damaged data and of damaged gaps, between their black lines.
DAMAGE_COLOURS = ((0xD5, 0x5E, 0x00), (0xED, 0xB0, 0x83))


def fail(message):
    print(f"check_map: {message}", file=sys.stderr)
    sys.exit(1)


def classes(element):
    return element.get("class", "").split()


def table_facts(text):
    """Tracks the picture draws, whether any is damaged, whether the image is."""
    lines = text.splitlines()
    verdict = lines[2]
    undrawn = 0
    if lines[3].endswith("that the pictures show"):
        undrawn = int(lines[3].split()[0])
    tracks = 0
    for line in lines[lines.index("") + 2:]:
        if line == "":
            break
        run = re.match(r"\S+ \((\d+)\)", line)
        tracks += int(run.group(1)) if run else 1
    grid = [line[10:] for line in lines if line.startswith("Head ")]
    damaged_tracks = any("X" in row for row in grid)
    return tracks - undrawn, damaged_tracks, not verdict.startswith("No damage found")


def check_svg(path, tracks_path, rings_expected):
    raw = open(path, "rb").read()
    bad = [byte for byte in raw if byte != 0x0A and not 0x20 <= byte <= 0x7E]
    if bad:
        fail(f"{path}: a byte outside printable ASCII: {bad[0]:#04x}")
    text = raw.decode("ascii")
    for banned in ("<script", "href", "@import", "<foreignObject", "<image", "javascript:"):
        if banned in text:
            fail(f"{path}: holds {banned}")
    if re.search(r"\son[a-z]+\s*=", text):
        fail(f"{path}: holds an event attribute")
    if re.search(r"url\((?!#)", text):
        fail(f"{path}: refers to something outside itself")
    try:
        root = ElementTree.fromstring(raw)
    except ElementTree.ParseError as error:
        fail(f"{path}: not well-formed XML: {error}")
    if root.tag != SVG + "svg":
        fail(f"{path}: the root is {root.tag}, not svg")
    if root.find(SVG + "title") is None or not root.find(SVG + "title").text.startswith("Disklens map of "):
        fail(f"{path}: no title naming the image")
    if not any("legend" in classes(group) for group in root.iter(SVG + "g")):
        fail(f"{path}: no legend")

    rings = [group for group in root.iter(SVG + "g") if "track" in classes(group)]
    damaged_arcs = 0
    for ring in rings:
        title = ring.find(SVG + "title")
        if title is None or not title.text.startswith("Track "):
            fail(f"{path}: a ring without its title")
        paths = ring.findall(SVG + "path")
        if not paths:
            fail(f"{path}: {title.text}: a ring with nothing drawn")
        if len(paths) > 1 or paths[0].find(SVG + "title") is not None:
            for arc in paths:
                if arc.find(SVG + "title") is None:
                    fail(f"{path}: {title.text}: an arc without its title")
        damaged_arcs += sum("damaged" in classes(arc) for arc in paths)

    tracks, damaged_tracks, damaged_image = table_facts(open(tracks_path, encoding="utf-8").read())
    if len(rings) != tracks:
        fail(f"{path}: {len(rings)} rings, but the table has {tracks} tracks in the picture")
    if rings_expected is not None and len(rings) != rings_expected:
        fail(f"{path}: {len(rings)} rings, not {rings_expected}")
    if (damaged_arcs > 0) != damaged_tracks:
        fail(f"{path}: {damaged_arcs} damaged arcs, but the table's grid says damaged tracks: {damaged_tracks}")
    banner = any("verdict-damaged" in classes(group) for group in root.iter(SVG + "g"))
    if banner != damaged_image:
        fail(f"{path}: damage banner {banner}, but the table says the image is damaged: {damaged_image}")

    width = float(root.get("width"))
    discs = [(float(circle.get("cx")), float(circle.get("cy")), float(circle.get("r")))
             for circle in root.iter(SVG + "circle") if "rim" in classes(circle)]
    return width, discs, damaged_arcs > 0


def unfilter(kind, line, previous, channels):
    """The row as it was before PNG's filter `kind` (None, Sub, Up, Average or Paeth)."""
    if kind == 0:
        return line
    if kind == 2:
        return bytearray((byte + up) & 0xFF for byte, up in zip(line, previous))
    for index in range(len(line)):
        left = line[index - channels] if index >= channels else 0
        if kind == 1:
            line[index] = (line[index] + left) & 0xFF
        elif kind == 3:
            line[index] = (line[index] + (left + previous[index]) // 2) & 0xFF
        else:
            up = previous[index]
            corner = previous[index - channels] if index >= channels else 0
            guess = left + up - corner
            to_left, to_up, to_corner = abs(guess - left), abs(guess - up), abs(guess - corner)
            nearest = left if to_left <= to_up and to_left <= to_corner else up if to_up <= to_corner else corner
            line[index] = (line[index] + nearest) & 0xFF
    return line


def read_png(path):
    """Width, height, the number of channels and the unfiltered rows of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}: not read here")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        previous = unfilter(raw[start], bytearray(raw[start + 1:start + 1 + stride]), previous, channels)
        rows.append(previous)
    return width, height, channels, rows


def check_png(path, svg_width, discs, damaged):
    width, height, channels, rows = read_png(path)
    scale = width / svg_width
    # Every third pixel of every third row is enough to tell a picture from a blank.
    sample = [bytes(row[x:x + 3]) for row in rows[::3] for x in range(0, width * channels, 3 * channels)]
    non_white = sum(1 for pixel in sample if min(pixel) < 240)
    if len(set(sample)) < 16 or non_white < len(sample) // 50:
        fail(f"{path}: a blank picture ({len(set(sample))} colours, {non_white} of {len(sample)} pixels not white)")
    damage = 0
    for cx, cy, r in discs:
        cx, cy, r = cx * scale, cy * scale, r * scale
        for y in range(max(0, int(cy - r)), min(height, int(cy + r) + 1)):
            row = rows[y]
            half = (max(0.0, r * r - (y - cy) ** 2)) ** 0.5
            for x in range(max(0, int(cx - half)), min(width, int(cx + half) + 1)):
                red, green, blue = row[x * channels:x * channels + 3]
                if any(abs(red - want[0]) <= 20 and abs(green - want[1]) <= 20 and abs(blue - want[2]) <= 20
                       for want in DAMAGE_COLOURS):
                    damage += 1
    if damaged and damage < 3:
        fail(f"{path}: damaged arcs, but only {damage} pixels of a damage colour inside the discs")
    if not damaged and damage > 0:
        fail(f"{path}: no damaged arc, but {damage} pixels of a damage colour inside the discs")


def main(arguments):
    pictures = [arguments[index + 1] for index, word in enumerate(arguments) if word == "--png"]
    positional = [word for index, word in enumerate(arguments)
                  if word != "--png" and (index == 0 or arguments[index - 1] != "--png")]
    if len(positional) not in (2, 3):
        fail("usage: check_map.py MAP.svg TRACKS.txt [RINGS] [--png PICTURE.png]...")
    rings = int(positional[2]) if len(positional) == 3 else None
    width, discs, damaged = check_svg(positional[0], positional[1], rings)
    for picture in pictures:
        check_png(picture, width, discs, damaged)


if __name__ == "__main__":
    main(sys.argv[1:])
