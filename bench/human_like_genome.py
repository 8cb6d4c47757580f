"""A seeded synthetic genome of 24 records with the lengths of the human
chromosomes (3.09 Gbp in all), written as FASTA of 80 bases a line: bases
drawn at 41 % GC, an N run at each end and one in the middle of each record
(the shape of telomere and centromere gaps), and a few short N runs more.
The same seed gives the same file. Bases are made a block at a time from
random bytes through a translation table, so the whole genome takes seconds
a gigabase, not hours.
    python3 bench/human_like_genome.py PATH [SEED] [--first-length N] [--shrink K] [--index]
    python3 bench/human_like_genome.py --sizes [--first-length N] [--shrink K]   (name and length a line)
--first-length makes the first record N bases long in place of chr1's
248,956,422 (260000000 gives the genome a record above 250 Mbp, as some
plant and amphibian chromosomes are); --shrink divides every length and N
run by K (1000: a 3.1 Mbp genome of the same shape, for quick runs);
--index writes PATH.fai beside the file, as samtools faidx would.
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


def merged(runs):
    """The (start, end) runs sorted, overlapping ones joined."""
    joined = []
    for start, end in sorted(runs):
        if joined and start <= joined[-1][1]:
            joined[-1] = (joined[-1][0], max(joined[-1][1], end))
        else:
            joined.append((start, end))
    return joined


def n_runs(rng, length, shrink=1):
    """Sorted, disjoint (start, end) runs of N in a chromosome of LENGTH,
    their sizes divided by shrink."""
    end_run = 10000 // shrink
    runs = [(0, end_run), (length - end_run, length)]
    middle = rng.randrange(length // 3, 2 * length // 3)
    runs.append((middle, middle + rng.randrange(500000 // shrink, 3000000 // shrink)))
    for _ in range(rng.randrange(3, 12)):
        start = rng.randrange(end_run, length - 60000 // shrink)
        runs.append((start, start + rng.randrange(max(1, 100 // shrink), 50000 // shrink)))
    return merged(runs)


def record(out, rng, name, length, runs):
    """Writes one record of LENGTH random bases with N over RUNS (sorted,
    disjoint, within the record); returns the bytes written."""
    header = b">" + name.encode() + b"\n"
    out.write(header)
    written = len(header)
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
        written += len(wrapped)
        if count % LINE:
            out.write(bases[lines * LINE:] + b"\n")
            written += count % LINE + 1
        at += count
    return written


def index_line(name, length, header_offset):
    """The .fai line of a record written by record() at header_offset."""
    return f"{name}\t{length}\t{header_offset + len(name) + 2}\t{LINE}\t{LINE + 1}\n"


def write_fasta(path, rng, records, index):
    """Writes [(name, length, runs)] to PATH, and PATH.fai where index."""
    lines, offset = [], 0
    with open(path, "wb") as out:
        for name, length, runs in records:
            lines.append(index_line(name, length, offset))
            offset += record(out, rng, name, length, runs)
    if index:
        with open(path + ".fai", "w") as fai:
            fai.writelines(lines)


def value_after(arguments, flag, default):
    if flag not in arguments:
        return default
    at = arguments.index(flag)
    value = arguments[at + 1] if at + 1 < len(arguments) else ""
    if not value.isdigit():
        sys.exit(f"{flag} takes a whole number of bases, not {value!r}")
    del arguments[at:at + 2]
    return int(value)


def main(arguments):
    first = value_after(arguments, "--first-length", LENGTHS[0][1])
    shrink = value_after(arguments, "--shrink", 1)
    if not 1 <= shrink <= 1000:
        sys.exit("--shrink must be from 1 to 1000")
    lengths = [(name, length // shrink) for name, length in [(LENGTHS[0][0], first)] + LENGTHS[1:]]
    if lengths[0][1] < 100000 // shrink:
        sys.exit(f"the first record must be at least {100000 // shrink} bases (its N runs need room)")
    index = "--index" in arguments
    arguments = [a for a in arguments if a != "--index"]
    if arguments == ["--sizes"]:
        for name, length in lengths:
            print(f"{name}\t{length}")
        return
    if len(arguments) not in (1, 2) or arguments[0].startswith("-"):
        sys.exit(__doc__.strip())
    rng = random.Random(int(arguments[1]) if len(arguments) == 2 else 2027)
    # Each record's runs are drawn just before its bases, as ever, so the
    # default genome stays the same file.
    records = ((name, length, n_runs(rng, length, shrink)) for name, length in lengths)
    write_fasta(arguments[0], rng, records, index)


if __name__ == "__main__":
    main(sys.argv[1:])
