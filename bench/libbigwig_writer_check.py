#!/usr/bin/python3
"""What Debian's libBigWig writer (through pyBigWig, python3-pybigwig, which
links the system's libBigWig 0.4.7) does with a per-base track: the sum of
the last summary of each zoom level, against the sum of the values it
covers, and (run under /usr/bin/time -v) the memory it holds to write
LENGTH per-base intervals with ten zoom levels, as deepTools asks for them.

    libbigwig_writer_check.py PATH LENGTH
"""
import random
import struct
import sys
import zlib

import pyBigWig


def level_summaries(data, index):
    """Every summary of the zoom level whose R tree lies at index."""
    out = []

    def node(at):
        leaf, _, count = struct.unpack_from("<BBH", data, at)
        at += 4
        for _ in range(count):
            if leaf:
                offset, size = struct.unpack_from("<QQ", data, at + 16)
                block = zlib.decompress(data[offset:offset + size])
                out.extend(struct.iter_unpack("<IIIIffff", block))
                at += 32
            else:
                node(struct.unpack_from("<Q", data, at + 16)[0])
                at += 24

    node(index + 48)
    return out


def main():
    path, length = sys.argv[1], int(sys.argv[2])
    random.seed(1)
    values = [random.gammavariate(1.0, 1.0) for _ in range(min(length, 1 << 20))]
    bw = pyBigWig.open(path, "w")
    bw.addHeader([("chr1", length)], maxZooms=10)
    for start in range(0, length, 1 << 20):
        n = min(1 << 20, length - start)
        bw.addEntries("chr1", start, values=values[:n], span=1, step=1)
    bw.close()
    data = open(path, "rb").read()
    levels, = struct.unpack_from("<H", data, 6)
    print(f"{length} per-base intervals: {len(data)} bytes, {levels} zoom levels")
    for level in range(levels):
        bases, _, _, index = struct.unpack_from("<IIQQ", data, 64 + 24 * level)
        summaries = level_summaries(data, index)
        _, start, end, covered, _, _, total, _ = summaries[-1]
        want = sum(values[p % (1 << 20)] for p in range(start, end))
        print(f"  level {bases}: {len(summaries)} summaries; the last, {start}-{end} over {covered} bases, "
              f"sums to {total:.6g} where its values sum to {want:.6g}")


main()
