#!/usr/bin/python3
"""The content digest of intact VQD images, from schema/content_digest.md
alone: content_digest.py IMAGE... prints "DIGEST  IMAGE" for each, as
disklens --check --digest gives it. Damaged images are out of its reach: it
checks nothing, and judges nothing."""
import hashlib
import struct
import sys

HEADING = b"disklens content 1\n"
TRACK_FIELDS = (2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)  # DensType ... Flag among the IMGE words


def words(body):
    return struct.unpack(">%dI" % (len(body) // 4), body)


def elements(block, offset, payload):
    """The (type, size, payload bytes) of a list up to its zero header, and
    the offset after that header; `payload(type, size)` says how many bytes
    follow an element's size."""
    found = []
    while block[offset] != 0:
        header = block[offset]
        width = header >> 5
        size = block[offset + 1] if width == 1 else block[offset + 1] << 8 | block[offset + 2]
        start = offset + 1 + width
        offset = start + payload(header & 0x0F, size)
        found.append((header & 0x0F, size, block[start:offset]))
    return found, offset + 1


def block_form(block, count, encoder):
    form = bytearray()
    for index in range(count):
        blk_bits, gap_bits, word2, word3, etype, flg, gap_val, data_ofs = words(block[32 * index:32 * index + 32])
        if encoder == 1:
            form += b"S" + struct.pack(">7I", blk_bits, gap_bits, word2, word3, etype, flg, gap_val)
        else:
            form += b"O" + struct.pack(">6I", blk_bits, gap_bits, word3, etype, flg, gap_val)
        if encoder == 2:
            offset = word2
            for tag, bit in ((b"F", 1), (b"R", 2)):
                if flg & bit:
                    listed, offset = elements(block, offset, lambda kind, size: 1 if kind == 2 else 0)
                    for kind, size, value in listed:
                        form += tag + struct.pack(">BI", kind, size) + value
        for kind, size, payload in elements(block, data_ofs, lambda kind, size: size)[0]:
            if kind == 5:
                form += b"Z" + struct.pack(">BI", kind, size)
            else:
                form += b"D" + struct.pack(">BII", kind, size, len(payload)) + payload
    return form


def content_digest(image):
    tracks = {}  # (cyl, head) -> [record words, block read, descriptors, block digest, bits]
    counts = {}  # data key -> (track, block count)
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
            track = (record[0], record[1])
            tracks[track] = [record, False, 0, bytes(32), 0]
            counts[record[13]] = (track, record[10])
        elif kind == b"DATA":
            block_size, _, _, key = words(body)
            block = image[at:at + block_size]
            at += block_size
            track, count = counts[key]
            count = count if key <= 255 and block_size != 0 else 0
            form = block_form(block, count, encoder)
            bits = sum(words(block[32 * i:32 * i + 8])[0] + words(block[32 * i:32 * i + 8])[1] for i in range(count))
            tracks[track][1:] = [True, count, hashlib.sha256(form).digest(), bits]
    form = bytearray(HEADING) + struct.pack(">Q", len(tracks))
    for track in sorted(tracks):
        record, block_read, count, digest, bits = tracks[track]
        state = 2 if record[2] == 1 else 3 if bits == 0 else 0
        form += struct.pack(">IIBB", track[0], track[1], state, 1)
        form += struct.pack(">11I", *(record[field] for field in TRACK_FIELDS))
        form += struct.pack(">BQ", block_read, count) + digest
    form += b"\0"
    return hashlib.sha256(form).hexdigest()


if __name__ == "__main__":
    for path in sys.argv[1:]:
        with open(path, "rb") as file:
            print(f"{content_digest(file.read())}  {path}")
