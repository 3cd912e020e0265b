#!/usr/bin/env python3
"""Compares two ASCII RIB files written by builds in different folders.

    compare-ribs.py FIRST SECOND FIRST_ROOT SECOND_ROOT [--float-ulps N]

Each file's build folder (FIRST_ROOT, SECOND_ROOT) is replaced by one marker,
then the files must hold the same tokens. Numbers are compared as the 32-bit
floats they stand for: bit for bit, or, with --float-ulps N, at most N units in
the last place apart (every such number is counted and the largest gap told).
Exit status 0 when they match, 1 otherwise.
"""
import re
import struct
import sys

TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\[|\]|[^\s\[\]"]+')
NUMBER = re.compile(r'^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$')


def tokens(path, root):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read().replace(root, "@BUILD@")
    lines = [line for line in text.split("\n") if not line.lstrip().startswith("#")]
    return TOKEN.findall("\n".join(lines))


def ordered(value):
    """The float's bits as an integer that grows with the value."""
    bits = struct.unpack("<i", struct.pack("<f", value))[0]
    return bits if bits >= 0 else -(bits & 0x7FFFFFFF)


def main(argv):
    ulps = 0
    if "--float-ulps" in argv:
        at = argv.index("--float-ulps")
        ulps = int(argv[at + 1])
        del argv[at:at + 2]
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    first, second = tokens(argv[1], argv[3]), tokens(argv[2], argv[4])
    if len(first) != len(second):
        print(f"compare-ribs: {len(first)} tokens against {len(second)}", file=sys.stderr)
        return 1
    numbers = near = widest = 0
    for index, (a, b) in enumerate(zip(first, second)):
        if a == b:
            numbers += bool(NUMBER.match(a))
            continue
        if NUMBER.match(a) and NUMBER.match(b):
            numbers += 1
            gap = abs(ordered(float(a)) - ordered(float(b)))
            if gap == 0:
                continue
            if gap <= ulps:
                near += 1
                widest = max(widest, gap)
                continue
        print(f"compare-ribs: token {index} differs: {a[:80]} against {b[:80]}", file=sys.stderr)
        return 1
    note = f", {near} of them {widest} ulp apart at most" if near else ""
    print(f"compare-ribs: {len(first)} tokens match, {numbers} numbers{note}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
