#!/usr/bin/env python3
"""Checks one map against the track table of the same image, and its renderings.

    check_map.py MAP.svg TRACKS.txt [RINGS] [--png PICTURE.png]...

MAP.svg is the map of the image MAP.vqd. It is parsed with a real XML parser
and must hold printable ASCII only, no script and no reference outside
itself, a size of 100% with a viewBox (so that a browser fits it to its
window), the image's whole name in its title and in at most three lines of
its heading (the middle left out as "..." past that), a title for every ring
and arc, as many rings as the table has tracks in the picture (RINGS, when
given, must agree too), damaged arcs exactly when the table's grid has
damaged tracks, and the damage banner exactly when the table says the image
is damaged or unreadable, in the table's words but for the track and position
of the first problem, a track the table calls damaged. Each PNG is the
picture fitted to its size, as a browser fits it to a window of any shape:
it must not be blank, must show both index marks and the legend's colours,
nothing dark right of the heading, and a damage colour (of damaged data or of
a damaged gap) inside the discs exactly when the map has damaged arcs. Exits
1 on the first failure, with what failed.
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


def track_key(name):
    cylinder, head = name.split(".")
    return int(cylinder), int(head)


def table_facts(text):
    """Tracks the picture draws, whether any is damaged, the verdict, and the
    runs of damaged tracks as (first, last) keys."""
    lines = text.splitlines()
    verdict = lines[2]
    undrawn = 0
    if lines[3].endswith("that the pictures show"):
        # "20 tracks and 124 missing tracks lie outside ...": the table lists both.
        left_out = lines[3].split(" lie")[0]
        undrawn = sum(int(count) for count in re.findall(r"(\d+) (?:missing )?tracks?\b", left_out))
    tracks = 0
    damaged_runs = []
    for line in lines[lines.index("") + 2:]:
        if line == "":
            break
        run = re.match(r"(\S+) \((\d+)\)", line)
        tracks += int(run.group(2)) if run else 1
        if re.search(r"\s(damaged|damaged: .*)$", line):
            first, _, last = line.split()[0].partition("-")
            damaged_runs.append((track_key(first), track_key(last or first)))
    grid = [line[10:] for line in lines if line.startswith("Head ")]
    damaged_tracks = any("X" in row for row in grid)
    return tracks - undrawn, damaged_tracks, verdict, damaged_runs


def check_heading(path, root, title):
    """The name whole in the title, and in the heading's lines but for a middle left out."""
    image = path[:-len(".svg")] + ".vqd"
    name = "Disklens map of " + image
    if title != name:
        fail(f"{path}: the title is {title!r}, not {name!r}")
    lines = [text.text or "" for text in root.iter(SVG + "text") if text.get("font-size") == "36"]
    if not 1 <= len(lines) <= 3:
        fail(f"{path}: the name takes {len(lines)} lines")
    shown = "".join(lines)
    if shown != name:
        if not (lines[-1].startswith("...") and name.startswith("".join(lines[:-1]))
                and name.endswith(lines[-1][3:]) and len(lines) == 3):
            fail(f"{path}: the heading shows {lines!r} of {name!r}")
    return 52 + 44 * (len(lines) - 1)


def check_banner(path, root, table_verdict, damaged_runs):
    """The banner in the table's words, but for where the first problem lies."""
    for group in root.iter(SVG + "g"):
        if "verdict-damaged" not in classes(group):
            continue
        words = group.find(SVG + "title").text
        placed = re.search(r", first problem on track (\d+\.\d+) at \d+: ", words)
        if placed:
            key = track_key(placed.group(1))
            if not any(first <= key <= last for first, last in damaged_runs):
                fail(f"{path}: the banner places the first problem on track {placed.group(1)}, "
                     "which the table does not call damaged")
            words = words[:placed.start()] + ", first problem: " + words[placed.end():]
        if words != table_verdict:
            fail(f"{path}: the banner says {words!r}, the table {table_verdict!r}")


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
    view = (root.get("viewBox") or "").split()
    if root.get("width") != "100%" or root.get("height") != "100%" or len(view) != 4 or view[:2] != ["0", "0"]:
        fail(f"{path}: width {root.get('width')}, height {root.get('height')}, viewBox {root.get('viewBox')}: "
             "not fitted to the window")
    view_width, view_height = float(view[2]), float(view[3])
    heading_bottom = check_heading(path, root, root.find(SVG + "title").text)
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

    tracks, damaged_tracks, table_verdict, damaged_runs = table_facts(open(tracks_path, encoding="utf-8").read())
    damaged_image = not table_verdict.startswith("No damage found")
    if len(rings) != tracks:
        fail(f"{path}: {len(rings)} rings, but the table has {tracks} tracks in the picture")
    if rings_expected is not None and len(rings) != rings_expected:
        fail(f"{path}: {len(rings)} rings, not {rings_expected}")
    if (damaged_arcs > 0) != damaged_tracks:
        fail(f"{path}: {damaged_arcs} damaged arcs, but the table's grid says damaged tracks: {damaged_tracks}")
    banner = any("verdict-damaged" in classes(group) for group in root.iter(SVG + "g"))
    if banner != damaged_image:
        fail(f"{path}: damage banner {banner}, but the table says the image is damaged: {damaged_image}")
    check_banner(path, root, table_verdict, damaged_runs)

    discs = [(float(circle.get("cx")), float(circle.get("cy")), float(circle.get("r")))
             for circle in root.iter(SVG + "circle") if "rim" in classes(circle)]
    legend = {}
    for rect in root.iter(SVG + "rect"):
        if rect.get("class") in ("intact", "damaged") and rect.get("class") not in legend:
            legend[rect.get("class")] = tuple(float(rect.get(key)) for key in ("x", "y", "width", "height"))
    return {"view": (view_width, view_height), "heading_bottom": heading_bottom, "discs": discs,
            "legend": legend, "damaged": damaged_arcs > 0}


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


def near(pixel, colour, tolerance=20):
    return all(abs(value - want) <= tolerance for value, want in zip(pixel, colour))


def check_png(path, facts):
    width, height, channels, rows = read_png(path)
    # The viewBox fitted whole and centred, as preserveAspectRatio's default has it.
    view_width, view_height = facts["view"]
    scale = min(width / view_width, height / view_height)
    left, top = (width - view_width * scale) / 2, (height - view_height * scale) / 2

    def pixels(x0, y0, x1, y1):
        """The pixels of a box of the viewBox."""
        for y in range(max(0, int(top + y0 * scale)), min(height, int(top + y1 * scale) + 1)):
            row = rows[y]
            for x in range(max(0, int(left + x0 * scale)), min(width, int(left + x1 * scale) + 1)):
                yield tuple(row[x * channels:x * channels + 3])

    # Every third pixel of every third row is enough to tell a picture from a blank.
    sample = [bytes(row[x:x + 3]) for row in rows[::3] for x in range(0, width * channels, 3 * channels)]
    non_white = sum(1 for pixel in sample if min(pixel) < 240)
    if len(set(sample)) < 16 or non_white < len(sample) // 50:
        fail(f"{path}: a blank picture ({len(set(sample))} colours, {non_white} of {len(sample)} pixels not white)")
    if any(max(pixel) < 100 for pixel in pixels(view_width - 14, 0, view_width, facts["heading_bottom"] + 8)):
        fail(f"{path}: the heading runs into the right edge")
    for cx, cy, r in facts["discs"]:
        # The index mark at 3 o'clock: a dark triangle just off the rim.
        if not any(max(pixel) < 100 for pixel in pixels(cx + r + 8, cy - 2, cx + r + 14, cy + 2)):
            fail(f"{path}: the index mark of the disc at {cx:g},{cy:g} is not in the picture")
    for shade, colour in (("intact", (0x00, 0x72, 0xB2)), ("damaged", DAMAGE_COLOURS[0])):
        x, y, w, h = facts["legend"][shade]
        if not any(near(pixel, colour) for pixel in pixels(x, y, x + w, y + h)):
            fail(f"{path}: the legend's {shade} swatch is not in the picture")
    damage = 0
    for cx, cy, r in facts["discs"]:
        for y in range(max(0, int(top + (cy - r) * scale)), min(height, int(top + (cy + r) * scale) + 1)):
            row = rows[y]
            half = (max(0.0, (r * scale) ** 2 - (y - top - cy * scale) ** 2)) ** 0.5
            centre = left + cx * scale
            for x in range(max(0, int(centre - half)), min(width, int(centre + half) + 1)):
                if any(near(row[x * channels:x * channels + 3], want) for want in DAMAGE_COLOURS):
                    damage += 1
    if facts["damaged"] and damage < 3:
        fail(f"{path}: damaged arcs, but only {damage} pixels of a damage colour inside the discs")
    if not facts["damaged"] and damage > 0:
        fail(f"{path}: no damaged arc, but {damage} pixels of a damage colour inside the discs")


def main(arguments):
    pictures = [arguments[index + 1] for index, word in enumerate(arguments) if word == "--png"]
    positional = [word for index, word in enumerate(arguments)
                  if word != "--png" and (index == 0 or arguments[index - 1] != "--png")]
    if len(positional) not in (2, 3):
        fail("usage: check_map.py MAP.svg TRACKS.txt [RINGS] [--png PICTURE.png]...")
    rings = int(positional[2]) if len(positional) == 3 else None
    facts = check_svg(positional[0], positional[1], rings)
    for picture in pictures:
        check_png(picture, facts)


if __name__ == "__main__":
    main(sys.argv[1:])
