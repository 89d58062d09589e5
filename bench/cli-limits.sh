#!/usr/bin/env bash
# The lorq command's bounds, measured: how long and how much memory it takes to refuse a
# 30000 x 30000 PNG of 150 KB (over the default limit of 256 megapixels), and how soon it stops
# after Ctrl-C in the middle of a long decode and scale (a 14000 x 14000 PNG with the limit
# lifted). Prints one line per figure; asserts nothing.
#
# Usage: bench/cli-limits.sh [LORQ]   the lorq program (default build/dev/lorq)
set -euo pipefail
cd "$(dirname "$0")/.."
lorq=${1:-build/dev/lorq}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lorq-limits.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

python3 - "$scratch" <<'PYTHON'
import struct, sys, zlib
def png(path, side):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    row = b'\x00' + b'\x55' * ((side + 7) // 8)
    packer = zlib.compressobj(9)
    data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
    header = struct.pack('>IIBBBBB', side, side, 1, 0, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
png(sys.argv[1] + '/huge.png', 30000)
png(sys.argv[1] + '/large.png', 14000)
PYTHON

echo "huge.png: $(stat -c %s "$scratch/huge.png") bytes, 30000 x 30000"
/usr/bin/time -f "refused in %e s, peak %M KB" "$lorq" convert --fit 72x28 "$scratch/huge.png" "$scratch/out.otb" \
  2>&1 | grep -v '^lorq:' || true

python3 - "$lorq" "$scratch" <<'PYTHON'
import signal, subprocess, sys, time
lorq, scratch = sys.argv[1], sys.argv[2]
for delay in (0.3, 1.0, 2.0):
    run = subprocess.Popen([lorq, 'convert', '--max-pixels', '0', '--fit', '72x28', scratch + '/large.png',
                            scratch + '/out.otb'], stderr=subprocess.PIPE)
    time.sleep(delay)
    pressed = time.time()
    run.send_signal(signal.SIGINT)
    said = run.communicate()[1].decode().strip()
    print('Ctrl-C after %.1f s: ended %.3f s later, status %d (%s)' % (delay, time.time() - pressed, run.returncode, said))
PYTHON
