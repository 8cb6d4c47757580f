"""Seeded random FASTA files for the benches, the same file for the same
arguments: COUNT records of LENGTH bases, named NAME0, NAME1 and so on,
80 bases a line.
    python3 bench/seeded_fasta.py PATH COUNT LENGTH NAME [PATH COUNT LENGTH NAME]...
"""
import random
import sys


def write(path, count, length, name):
    random.seed(count * length)
    with open(path, "w") as f:
        for i in range(count):
            bases = "".join(random.choice("ACGT") for _ in range(length))
            f.write(f">{name}{i}\n")
            for j in range(0, length, 80):
                f.write(bases[j:j + 80] + "\n")


arguments = sys.argv[1:]
if not arguments or len(arguments) % 4:
    sys.exit(__doc__.strip())
for at in range(0, len(arguments), 4):
    path, count, length, name = arguments[at:at + 4]
    write(path, int(count), int(length), name)
