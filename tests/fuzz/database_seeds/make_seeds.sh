#!/bin/sh
# Makes the seeds of the database fuzz target (../corpus/database): the
# database of tiny.xml, sound and with a few typical damages, each packed
# as a 32-bit little-endian index length, the index file, the data file.
# Usage: make_seeds.sh PATH-TO-dravi
set -eu
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../corpus/database
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" create "$work/tiny" "$here/tiny.xml" >/dev/null
mkdir -p "$out"
python3 - "$work/tiny" "$out" <<'PY'
import struct, sys
stem, out = sys.argv[1], sys.argv[2]
idx = bytearray(open(stem + ".idx", "rb").read())
dat = bytearray(open(stem + ".dat", "rb").read())
B = struct.unpack_from("<i", idx, 0)[0]
first, last = struct.unpack_from("<ii", idx, 12)

def pack(name, i, d):
    open(out + "/" + name, "wb").write(struct.pack("<I", len(i)) + bytes(i) + bytes(d))

def chain():
    leaves, b = [], first
    while b:
        leaves.append(b)
        b = struct.unpack_from("<i", idx, b * B + 8)[0]
    return leaves

pack("sound", idx, dat)
leaves = chain()
# The last leaf holds a stale copy of the first one.
stale = bytearray(idx)
stale[last * B:last * B + B] = idx[first * B:first * B + B]
pack("stale_leaf", stale, dat)
# The last leaf's right link runs back to the first leaf.
cycle = bytearray(idx)
struct.pack_into("<i", cycle, last * B + 8, first)
pack("sibling_cycle", cycle, dat)
# The data file loses its second half.
pack("truncated_data", idx, dat[:len(dat) // 2])
# The index loses its last block.
pack("truncated_index", idx[:-B], dat)
PY
