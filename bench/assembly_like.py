"""A seeded synthetic draft assembly: COUNT contigs (default 10,000) whose
lengths are log-normal (median 4 kbp, sigma 1.2, kept within 300 bp to
600 kbp: a few hundred bases up to a few hundred kbp, as a short-read
assembly's spread), longest first and named contig1, contig2, ... as
assemblers list them; a tenth of them are scaffolds holding one to three
gaps of 100 N. Bases as human_like_genome.py makes them (41 % GC), 80 a
line; the same seed gives the same file. Prints the lengths' spread.
    python3 bench/assembly_like.py PATH [SEED] [--contigs COUNT] [--index]
--index writes PATH.fai beside the file, as samtools faidx would.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import human_like_genome  # noqa: E402

MEDIAN, SIGMA, SHORTEST, LONGEST = 4000, 1.2, 300, 600000
GAP = 100


def lengths(rng, count):
    drawn = (round(rng.lognormvariate(math.log(MEDIAN), SIGMA)) for _ in range(count))
    return sorted((min(max(n, SHORTEST), LONGEST) for n in drawn), reverse=True)


def gaps(rng, length):
    """The N runs of a contig: one to three gaps of GAP in a tenth of them,
    none within a gap's length of either end."""
    if rng.random() >= 0.1 or length < 6 * GAP:
        return []
    starts = [rng.randrange(GAP, length - 2 * GAP) for _ in range(rng.randint(1, 3))]
    return human_like_genome.merged((s, s + GAP) for s in starts)


def n50(sizes):
    half, total = sum(sizes) / 2, 0
    for size in sorted(sizes, reverse=True):
        total += size
        if total >= half:
            return size
    return 0


def main(arguments):
    count = human_like_genome.value_after(arguments, "--contigs", 10000)
    if count < 1:
        sys.exit("--contigs must be at least 1")
    index = "--index" in arguments
    arguments = [a for a in arguments if a != "--index"]
    if len(arguments) not in (1, 2) or arguments[0].startswith("-"):
        sys.exit(__doc__.strip())
    rng = random.Random(int(arguments[1]) if len(arguments) == 2 else 2027)
    sizes = lengths(rng, count)
    records = [(f"contig{i + 1}", n, gaps(rng, n)) for i, n in enumerate(sizes)]
    human_like_genome.write_fasta(arguments[0], rng, records, index)
    print(f"{count} contigs, {sum(sizes):,} bp: shortest {sizes[-1]:,}, median {sizes[count // 2]:,}, "
          f"N50 {n50(sizes):,}, longest {sizes[0]:,}; {sum(1 for r in records if r[2])} with gaps")


if __name__ == "__main__":
    main(sys.argv[1:])
