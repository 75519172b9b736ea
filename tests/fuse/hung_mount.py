# A file system of one regular file, img.vqd, of SIZE bytes, whose reads are
# never answered: a hung mount, as a network file system whose server went
# away leaves it. Given CONTENT and FAILING_FROM, the file holds CONTENT's
# bytes (then zeros), and its reads are answered up to FAILING_FROM and fail
# past it with EIO, as a disk's are before and at a bad sector. Speaks the
# kernel's FUSE protocol on /dev/fuse directly (root only), so that it needs
# nothing installed.
#   python3 tests/fuse/hung_mount.py MOUNT_POINT SIZE [CONTENT FAILING_FROM]
import ctypes
import os
import stat
import struct
import sys

mount_point, size = sys.argv[1], int(sys.argv[2])
answered = len(sys.argv) > 3
if answered:
    with open(sys.argv[3], 'rb') as content_file:
        content = content_file.read()
    failing_from = int(sys.argv[4])
device = os.open('/dev/fuse', os.O_RDWR)
libc = ctypes.CDLL(None, use_errno=True)
options = f'fd={device},rootmode=40000,user_id=0,group_id=0'.encode()
MS_NOSUID, MS_NODEV = 2, 4
if libc.mount(b'hung', mount_point.encode(), b'fuse', MS_NOSUID | MS_NODEV, options) != 0:
    sys.exit(f'mount failed: errno {ctypes.get_errno()}')

ROOT, IMAGE = 1, 2
INIT, LOOKUP, GETATTR, OPEN, READ, RELEASE, OPENDIR, RELEASEDIR, FLUSH = 26, 1, 3, 14, 15, 18, 27, 29, 25
UNANSWERED = {2, 42, 36}  # FORGET, BATCH_FORGET, INTERRUPT, which take no answer
FOPEN_DIRECT_IO = 1  # every read reaches the server as it was asked for, never from the cache or read ahead
EIO = 5


def attributes(node):
    if node == ROOT:
        mode, length, links = stat.S_IFDIR | 0o755, 0, 2
    else:
        mode, length, links = stat.S_IFREG | 0o644, size, 1
    return struct.pack('<QQQQQQIIIIIIIIII', node, length, (length + 511) // 512, 0, 0, 0, 0, 0, 0, mode, links,
                       0, 0, 0, 4096, 0)


def reply(unique, error=0, body=b''):
    os.write(device, struct.pack('<IiQ', 16 + len(body), -error, unique) + body)


# A read that begins before FAILING_FROM gets the bytes up to it; the next fails.
def answer_read(unique, argument):
    _, offset, length = struct.unpack('<QQI', argument[:20])
    if offset >= failing_from:
        reply(unique, EIO)
        return
    end = min(offset + length, failing_from, size)
    piece = content[offset:end]
    reply(unique, 0, piece + bytes(max(0, end - offset - len(piece))))


while True:
    try:
        request = os.read(device, (1 << 20) + 4096)
    except OSError:
        break
    _, operation, unique, node = struct.unpack('<IIQQ', request[:24])
    argument = request[40:]
    if operation == INIT:
        _, _, readahead, _ = struct.unpack('<IIII', argument[:16])
        reply(unique, 0, struct.pack('<IIIIHHII', 7, 26, readahead, 0, 16, 12, 65536, 1) + bytes(32))
    elif operation == LOOKUP:
        if node == ROOT and argument.split(b'\0')[0] == b'img.vqd':
            reply(unique, 0, struct.pack('<QQQQII', IMAGE, 0, 3600, 3600, 0, 0) + attributes(IMAGE))
        else:
            reply(unique, 2)  # ENOENT
    elif operation == GETATTR:
        reply(unique, 0, struct.pack('<QII', 3600, 0, 0) + attributes(node))
    elif operation == OPEN:
        reply(unique, 0, struct.pack('<QII', 0, FOPEN_DIRECT_IO if answered else 0, 0))
    elif operation == OPENDIR:
        reply(unique, 0, struct.pack('<QII', 0, 0, 0))
    elif operation == READ and answered:
        answer_read(unique, argument)
    elif operation == READ or operation in UNANSWERED:
        pass
    elif operation in (RELEASE, RELEASEDIR, FLUSH):
        reply(unique)
    else:
        reply(unique, 38)  # ENOSYS
