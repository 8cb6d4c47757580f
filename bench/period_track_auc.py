"""How well the per-base period-3 track tells protein-coding bases from the
rest, against genes an outside gene finder predicts: the area under the ROC
curve (per base, genes as the positives) of the program's track and of a
plain NumPy transform at exactly 1/3 of the same windows.
    python3 bench/period_track_auc.py GENOME.fa GENES.gff WINDOW TRACK.bedgraph [TRACK.bedgraph]...
Each TRACK is a per-base track of GENOME's first record (--track-bin 1).
"""
import sys

import numpy as np


def first_record(path):
    with open(path) as f:
        lines = f.read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith(">")]
    end = starts[1] if len(starts) > 1 else len(lines)
    return "".join(lines[starts[0] + 1:end]).upper()


def coding(length, gff):
    """1 for every base inside a predicted CDS, else 0."""
    mask = np.zeros(length, dtype=bool)
    for line in open(gff):
        if line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if len(fields) >= 5 and fields[2] == "CDS":
            mask[int(fields[3]) - 1:int(fields[4])] = True
    return mask


def numpy_track(bases, window):
    """Per whole window: sum over the letters of |sum_n (u_n - m) e^(-2 pi i n / 3)|^2 over sum_n (u_n - m)^2,
    no taper, by prefix sums (the window at j covers j - window/2 .. j + window/2 - 1)."""
    half = window // 2
    length = len(bases)
    codes = np.frombuffer(bases.encode(), dtype=np.uint8)
    positions = np.arange(length)
    turn = np.exp(-2j * np.pi * positions / 3.0)
    power = np.zeros(length - 2 * half + 1)
    energy = np.zeros_like(power)
    starts = np.arange(length - 2 * half + 1)
    weights_sum = np.exp(-2j * np.pi * np.arange(window) / 3.0).sum()
    for letter in b"ACGT":
        u = (codes == letter).astype(float)
        count = np.concatenate(([0.0], np.cumsum(u)))
        phased = np.concatenate(([0.0], np.cumsum(u * turn)))
        c = count[starts + 2 * half] - count[starts]
        m = c / window
        x = (phased[starts + 2 * half] - phased[starts]) * np.exp(2j * np.pi * starts / 3.0) - m * weights_sum
        power += np.abs(x) ** 2
        energy += c - c * m
    values = np.full(length, np.nan)
    with np.errstate(invalid="ignore", divide="ignore"):
        values[half:length - half + 1] = np.where(energy > 0, power / energy, 0.0)
    return values


def read_track(path, length):
    values = np.full(length, np.nan)
    for line in open(path):
        if line.startswith("track"):
            continue
        fields = line.split("\t")
        start, end = int(fields[1]), int(fields[2])
        values[start:end] = float(fields[3])
    return values


def auc(values, positive):
    """The probability that a positive base scores above a negative one (ties half), over bases with a value."""
    keep = ~np.isnan(values)
    values, positive = values[keep], positive[keep]
    order = np.argsort(values, kind="mergesort")
    ranks = np.empty(len(values))
    sorted_values = values[order]
    # Average ranks over ties.
    boundaries = np.flatnonzero(np.diff(sorted_values)) + 1
    groups = np.split(np.arange(len(values)), boundaries)
    for group in groups:
        ranks[order[group]] = (group[0] + group[-1]) / 2.0 + 1.0
    n_pos = positive.sum()
    n_neg = len(values) - n_pos
    return (ranks[positive].sum() - n_pos * (n_pos + 1) / 2.0) / (n_pos * n_neg)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip())
    genome, gff, window = sys.argv[1], sys.argv[2], int(sys.argv[3])
    bases = first_record(genome)
    positive = coding(len(bases), gff)
    print(f"{len(bases)} bases, {positive.mean():.1%} in predicted genes, window {window}")
    reference = numpy_track(bases, window)
    print(f"  NumPy transform at exactly 1/3, no taper: AUC {auc(reference, positive):.4f}")
    for path in sys.argv[4:]:
        values = read_track(path, len(bases))
        print(f"  {path}: AUC {auc(values, positive):.4f}")


main()
