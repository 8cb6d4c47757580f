#!/usr/bin/python3
"""Reads a bigWig back for the tests, one fact a line, names without spaces:

    chrom NAME LENGTH              pyBigWig's chromosome list, in its order
    interval NAME START END VALUE  pyBigWig's intervals of each chromosome
    level BASES                    each zoom level's bin, from the header
    zoom BASES ID START END BASES_COVERED MIN MAX SUM SQUARES
                                   every summary of every level, decoded here
                                   from the file through the level's R tree
    stats NAME BASES FIRST_BIN MEAN
                                   pyBigWig's zoomed mean of each 2*BASES bin
                                   from the record's start, the first 4096
                                   of them (None: no data)

    bigwig_read.py FILE
"""
import struct
import sys
import zlib

import pyBigWig


def r_tree_blocks(data, offset):
    """The (offset, size) of every block an R tree at offset indexes."""
    magic, = struct.unpack_from("<I", data, offset)
    assert magic == 0x2468ACE0, hex(magic)
    blocks = []

    def node(at):
        leaf, _, count = struct.unpack_from("<BBH", data, at)
        at += 4
        for _ in range(count):
            if leaf:
                blocks.append(struct.unpack_from("<QQ", data, at + 16))
                at += 32
            else:
                node(struct.unpack_from("<Q", data, at + 16)[0])
                at += 24

    node(offset + 48)
    return blocks


def main():
    path = sys.argv[1]
    data = open(path, "rb").read()
    out = []
    bw = pyBigWig.open(path)
    chroms = bw.chroms()
    for name, length in chroms.items():
        out.append(f"chrom {name} {length}")
    for name in chroms:
        for start, end, value in bw.intervals(name) or ():
            out.append(f"interval {name} {start} {end} {value!r}")
    levels, = struct.unpack_from("<H", data, 6)
    for level in range(levels):
        bases, _, _, index = struct.unpack_from("<IIQQ", data, 64 + 24 * level)
        out.append(f"level {bases}")
        for block, size in r_tree_blocks(data, index):
            records = zlib.decompress(data[block:block + size])
            for at in range(0, len(records), 32):
                fields = struct.unpack_from("<IIIIffff", records, at)
                out.append("zoom " + " ".join(repr(f) for f in (bases,) + fields))
        for name, length in chroms.items():
            bins = min(4096, length // (2 * bases))
            if bins:
                for i, mean in enumerate(bw.stats(name, 0, bins * 2 * bases, nBins=bins)):
                    out.append(f"stats {name} {bases} {i} {mean!r}")
    print("\n".join(out))


main()
