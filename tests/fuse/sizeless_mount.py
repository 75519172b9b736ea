# A file system of one regular file, out.txt, whose size says 0 though its
# reads give the bytes of CONTENT, as the kernel's own files and some
# network file systems do; every write and truncation of it is noted in LOG
# and kept nowhere. Speaks the kernel's FUSE protocol on /dev/fuse directly
# (root only), so that it needs nothing installed.
#   python3 tests/fuse/sizeless_mount.py MOUNT_POINT CONTENT LOG
import ctypes
import os
import stat
import struct
import sys

mount_point, content_path, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
with open(content_path, 'rb') as content_file:
    content = content_file.read()
device = os.open('/dev/fuse', os.O_RDWR)
libc = ctypes.CDLL(None, use_errno=True)
options = f'fd={device},rootmode=40000,user_id=0,group_id=0'.encode()
MS_NOSUID, MS_NODEV = 2, 4
if libc.mount(b'sizeless', mount_point.encode(), b'fuse', MS_NOSUID | MS_NODEV, options) != 0:
    sys.exit(f'mount failed: errno {ctypes.get_errno()}')

ROOT, FILE = 1, 2
LOOKUP, FORGET, GETATTR, SETATTR, OPEN, READ, WRITE, RELEASE = 1, 2, 3, 4, 14, 15, 16, 18
FLUSH, INIT, OPENDIR, RELEASEDIR, INTERRUPT, BATCH_FORGET = 25, 26, 27, 29, 36, 42
FOPEN_DIRECT_IO = 1  # reads reach the server whatever the size says


def attributes(node):
    mode, links = (stat.S_IFDIR | 0o755, 2) if node == ROOT else (stat.S_IFREG | 0o666, 1)
    return struct.pack('<QQQQQQIIIIIIIIII', node, 0, 0, 0, 0, 0, 0, 0, 0, mode, links, 0, 0, 0, 4096, 0)


def reply(unique, error=0, body=b''):
    os.write(device, struct.pack('<IiQ', 16 + len(body), -error, unique) + body)


def note(what):
    with open(log_path, 'a') as log:
        log.write(what + '\n')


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
        if node == ROOT and argument.split(b'\0')[0] == b'out.txt':
            reply(unique, 0, struct.pack('<QQQQII', FILE, 0, 0, 0, 0, 0) + attributes(FILE))
        else:
            reply(unique, 2)  # ENOENT
    elif operation in (GETATTR, SETATTR):
        if operation == SETATTR:
            note('setattr')
        reply(unique, 0, struct.pack('<QII', 0, 0, 0) + attributes(node))
    elif operation in (OPEN, OPENDIR):
        reply(unique, 0, struct.pack('<QII', 0, FOPEN_DIRECT_IO if operation == OPEN else 0, 0))
    elif operation == READ:
        _, offset, size = struct.unpack('<QQI', argument[:20])
        reply(unique, 0, content[offset:offset + size])
    elif operation == WRITE:
        _, _, size = struct.unpack('<QQI', argument[:20])
        note('write')
        reply(unique, 0, struct.pack('<II', size, 0))
    elif operation in (FORGET, BATCH_FORGET, INTERRUPT):
        pass  # they take no answer
    elif operation in (RELEASE, RELEASEDIR, FLUSH):
        reply(unique)
    else:
        reply(unique, 38)  # ENOSYS
