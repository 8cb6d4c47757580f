"""A seeded synthetic genome of 24 records with the lengths of the human
chromosomes (3.09 Gbp in all), written as FASTA of 80 bases a line: bases
drawn at 41 % GC, an N run at each end and one in the middle of each record
(the shape of telomere and centromere gaps), and a few short N runs more.
The same seed gives the same file. Bases are made a block at a time from
random bytes through a translation table, so the whole genome takes seconds
a gigabase, not hours.
    python3 bench/human_like_genome.py PATH [SEED]
    python3 bench/human_like_genome.py --sizes     (name and length a line)
"""
import random
import sys

LENGTHS = [
    ("chr1", 248956422), ("chr2", 242193529), ("chr3", 198295559), ("chr4", 190214555),
    ("chr5", 181538259), ("chr6", 170805979), ("chr7", 159345973), ("chr8", 145138636),
    ("chr9", 138394717), ("chr10", 133797422), ("chr11", 135086622), ("chr12", 133275309),
    ("chr13", 114364328), ("chr14", 107043718), ("chr15", 101991189), ("chr16", 90338345),
    ("chr17", 83257441), ("chr18", 80373285), ("chr19", 58617616), ("chr20", 64444167),
    ("chr21", 46709983), ("chr22", 50818468), ("chrX", 156040895), ("chrY", 57227415),
]
LINE = 80
BLOCK_LINES = 1 << 17  # 10.5 Mbp a block
# 256 byte values onto bases: A and T 151 of them, C and G 105 (41 % GC)
TABLE = bytes(b"A" * 75 + b"T" * 76 + b"C" * 52 + b"G" * 53)


def n_runs(rng, length):
    """Sorted, disjoint (start, end) runs of N in a record of LENGTH."""
    runs = [(0, 10000), (length - 10000, length)]
    middle = rng.randrange(length // 3, 2 * length // 3)
    runs.append((middle, middle + rng.randrange(500000, 3000000)))
    for _ in range(rng.randrange(3, 12)):
        start = rng.randrange(10000, length - 60000)
        runs.append((start, start + rng.randrange(100, 50000)))
    runs.sort()
    merged = []
    for start, end in runs:
        if merged and start <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(merged[-1][1], end))
        else:
            merged.append((start, end))
    return merged


def record(out, rng, name, length):
    out.write(b">" + name.encode() + b"\n")
    runs = n_runs(rng, length)
    at = 0
    while at < length:
        count = min(BLOCK_LINES * LINE, length - at)
        bases = bytearray(rng.randbytes(count).translate(TABLE))
        for start, end in runs:
            low, high = max(start, at), min(end, at + count)
            if low < high:
                bases[low - at:high - at] = b"N" * (high - low)
        lines = count // LINE
        wrapped = bytearray(lines * (LINE + 1))
        for column in range(LINE):
            wrapped[column::LINE + 1] = bases[column:lines * LINE:LINE]
        wrapped[LINE::LINE + 1] = b"\n" * lines
        out.write(wrapped)
        if count % LINE:
            out.write(bases[lines * LINE:] + b"\n")
        at += count


if sys.argv[1:] == ["--sizes"]:
    for name, length in LENGTHS:
        print(f"{name}\t{length}")
    sys.exit(0)
if len(sys.argv) not in (2, 3):
    sys.exit(__doc__.strip())
rng = random.Random(int(sys.argv[2]) if len(sys.argv) == 3 else 2027)
with open(sys.argv[1], "wb") as out:
    for name, length in LENGTHS:
        record(out, rng, name, length)
