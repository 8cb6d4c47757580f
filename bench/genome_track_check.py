"""Reads a genome's bigWig track back: its chromosomes, in the order the
file lists them, must be the genome's records with their full lengths (all
of them, or the one a single-record run drew), and its intervals over a few
regions (one inside a record, one at its end) must be those of a bedGraph
run of the same program over that region alone, to the bedGraph's six
significant digits.
    /usr/bin/python3 bench/genome_track_check.py TRACK.bw SIZES WORK_DIR PROGRAM GENOME ARGUMENT...
"""
import os
import subprocess
import sys

import pyBigWig

if len(sys.argv) < 6:
    sys.exit(__doc__.strip())
track, sizes_path, work, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
sizes = [(name, int(length)) for name, length in (line.split() for line in open(sizes_path))]
bigwig = pyBigWig.open(track)
chroms = list(bigwig.chroms().items())
expected = sizes if len(chroms) > 1 else [entry for entry in sizes if entry[0] == chroms[0][0]]
failures = []
if chroms != expected:
    failures.append(f"chromosomes {chroms} are not the genome's {expected}")
per_base = "--track-bin" in command and command[command.index("--track-bin") + 1] == "1"
span = 5000 if per_base else 50000
picked = [chroms[0], chroms[len(chroms) // 2], chroms[-1]] if len(chroms) > 1 else chroms
compared = 0
for name, length in picked:
    # The end region reaches from whole bases into the record's N tail, which has no window.
    for start, end in ((length // 2 - span // 2, length // 2 + span // 2), (length - span - 12000, length)):
        region = f"{name}:{start + 1}-{end}"
        bedgraph = os.path.join(work, "region.bedgraph")
        subprocess.run(command + ["--region", region, "--no-image", "--track", bedgraph],
                       check=True, stdout=subprocess.DEVNULL)
        lines = [line.split() for line in open(bedgraph) if not line.startswith("track")]
        os.remove(bedgraph)
        written = {(int(b), int(e)): float(v) for _, b, e, v in lines}
        # The region's first and last bins are cut to the region; the rest are whole bins of both runs,
        # and a gap of one is a gap of the other.
        inner = sorted(written)[1:-1]
        if not inner:
            failures.append(f"{region}: the bedGraph run wrote no whole bin")
            continue
        last_start = max(written)[0]
        read = bigwig.intervals(name, inner[0][0], end) or []
        by_bounds = {(b, e): v for b, e, v in read if b != last_start}
        if sorted(by_bounds) != inner:
            failures.append(f"{region}: the bigWig's {len(by_bounds)} intervals are not the bedGraph's {len(inner)}")
        for bounds in inner:
            value = by_bounds.get(bounds)
            if value is None or abs(value - written[bounds]) > 1e-5 * abs(written[bounds]) + 1e-12:
                failures.append(f"{region} {bounds}: bigWig {value}, bedGraph {written[bounds]}")
                break
        compared += len(inner)
order = " ".join(f"{name}:{length}" for name, length in chroms[:3])
print(f"  read back: {len(chroms)} chromosomes ({order} ...), {compared} intervals equal to the bedGraph's"
      if not failures else "  read back FAILED:\n    " + "\n    ".join(failures[:10]))
sys.exit(1 if failures else 0)
