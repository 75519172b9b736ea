#!/usr/bin/python3
"""The content digest of intact VQD images, from schema/content_digest.md
alone: content_digest.py IMAGE... prints "DIGEST  IMAGE" for each, as
disklens --check --digest gives it. Damaged images are out of its reach: it
checks nothing, and judges nothing. Every word and stream is read from the
file's bytes as they are stored."""
import hashlib
import struct
import sys

HEADING = b"disklens content 1\n"
TRACK_FIELDS = (2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)  # DensType ... Flag among the IMGE words
NOISE_DENSITY = 1
FUZZY_TYPE = 5
GAP_VALUE_TYPE = 2


def words(body):
    return struct.unpack(">%dI" % (len(body) // 4), body)


def elements(block, offset, payload):
    """The (type, size, bytes after the size) of a list up to its zero header,
    and the offset after that header; `payload(type, size)` says how many
    bytes follow an element's size."""
    found = []
    while block[offset] != 0:
        header = block[offset]
        width = header >> 5
        size = int.from_bytes(block[offset + 1:offset + 1 + width], "big")
        start = offset + 1 + width
        offset = start + payload(header & 0x0F, size)
        found.append((header & 0x0F, size, block[start:offset]))
    return found, offset + 1


def block_form(block, descriptors, encoder):
    form = bytearray()
    for blk_bits, gap_bits, word2, word3, etype, flg, gap_val, data_ofs in descriptors:
        if encoder == 1:
            form += b"S" + struct.pack(">7I", blk_bits, gap_bits, word2, word3, etype, flg, gap_val)
        else:
            form += b"O" + struct.pack(">6I", blk_bits, gap_bits, word3, etype, flg, gap_val)
        if encoder == 2:
            offset = word2  # GapOfs: the backward list follows the forward list
            for tag, bit in ((b"F", 1), (b"R", 2)):
                if flg & bit:
                    listed, offset = elements(block, offset, lambda kind, size: 1 if kind == GAP_VALUE_TYPE else 0)
                    for kind, size, value in listed:
                        form += tag + struct.pack(">BI", kind, size) + value
        for kind, size, payload in elements(block, data_ofs, lambda kind, size: size)[0]:
            if kind == FUZZY_TYPE:
                form += b"Z" + struct.pack(">BI", kind, size)
            else:
                form += b"D" + struct.pack(">BII", kind, size, len(payload)) + payload
    return form


class Track:
    def __init__(self, record):
        self.record = record  # the words of its last IMGE record
        self.block = False
        self.descriptors = []
        self.digest = bytes(32)

    def state(self):
        if self.record[2] == NOISE_DENSITY:
            return 2
        # Python's integers do not wrap, nor does the tool's sum.
        if sum(blk_bits + gap_bits for blk_bits, gap_bits, *_ in self.descriptors) == 0:
            return 3
        return 0

    def form(self):
        return (struct.pack(">BB", self.state(), 1) + struct.pack(">11I", *(self.record[i] for i in TRACK_FIELDS)) +
                struct.pack(">BQ", self.block, len(self.descriptors)) + self.digest)


def content_digest(image):
    tracks = {}  # (cylinder, head) -> Track
    waiting = {}  # data key -> the track of the last IMGE record with it
    encoder = 0
    at = 0
    while at + 12 <= len(image) and image[at] != 0:
        kind = image[at:at + 4]
        length = struct.unpack(">I", image[at + 4:at + 8])[0]
        body = image[at + 12:at + length]
        at += length
        if kind == b"INFO":
            encoder = words(body)[1]
        elif kind == b"IMGE":
            record = words(body)
            track = Track(record)
            tracks[(record[0], record[1])] = track
            waiting[record[13]] = track
        elif kind == b"DATA":
            block_size, _, _, key = words(body)
            block = image[at:at + block_size]
            at += block_size
            track = waiting[key]
            count = track.record[10] if block_size != 0 else 0
            track.block = True
            track.descriptors = [words(block[32 * i:32 * i + 32]) for i in range(count)]
            track.digest = hashlib.sha256(block_form(block, track.descriptors, encoder)).digest()
    form = bytearray(HEADING) + struct.pack(">Q", len(tracks))
    for place in sorted(tracks):
        form += struct.pack(">II", *place) + tracks[place].form()
    form += b"\0"  # intact
    return hashlib.sha256(form).hexdigest()


if __name__ == "__main__":
    for path in sys.argv[1:]:
        with open(path, "rb") as file:
            print(f"{content_digest(file.read())}  {path}")
