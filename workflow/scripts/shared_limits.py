"""One colour scale for every picture of an analysis: the limits LOW:HIGH,
in the scale's unit, that take in what each picture would show on its own.

Linear: the lowest and the highest value of all the matrices. Log: HIGH is
10 log10 of the highest value; LOW is HIGH less the analysis's range, or,
for range auto, less the span the programs would choose for all the values
together (down to their positive values' 1st percentile, as NumPy computes
it, rounded up to a whole dB and at least 10 dB).

Where no matrix holds a value (every cell no data; on the log scale, no
positive value), there are no limits:
limits() gives None and the file says "none", and each picture is painted on
its own, as no data.

Run by the workflow's limits rule, which writes LOW:HIGH to its output for
the painting rules to pass on as --limits; limits() is importable on its own.
"""

import math
import os

import numpy

LEAST_AUTO_RANGE_DB = 10.0


def limits(matrices, scale, range_db):
    """(low, high) for the value arrays in matrices, None where they hold no
    value; range_db a number or 'auto'."""
    values = numpy.concatenate([numpy.asarray(m, dtype=numpy.float32).ravel() for m in matrices])
    values = values[~numpy.isnan(values)]
    if values.size == 0:
        return None
    if scale == "linear":
        return float(values.min()), float(values.max())
    # The log scale shows positive values alone.
    positive = values[values > 0]
    if positive.size == 0:
        return None
    largest = float(values.max())
    high = 10.0 * math.log10(largest)
    if range_db != "auto":
        return high - float(range_db), high
    first = float(numpy.percentile(positive.astype(numpy.float64), 1.0))
    span = max(LEAST_AUTO_RANGE_DB, math.ceil(10.0 * math.log10(largest / first)))
    return high - span, high


def text(found):
    # repr: the shortest decimal that reads back to the same double.
    return "none\n" if found is None else f"{found[0]!r}:{found[1]!r}\n"


if "snakemake" in globals():
    job = snakemake  # noqa: F821 (set by Snakemake's script directive)
    arrays = [numpy.load(name)["values"] for name in job.input]
    found = limits(arrays, job.params.scale, job.params.range)
    partial = job.output[0] + ".partial"
    with open(partial, "w", encoding="utf-8") as handle:
        handle.write(text(found))
    os.replace(partial, job.output[0])
    with open(job.log[0], "w", encoding="utf-8") as handle:
        handle.write(f"{len(arrays)} matrices, {job.params.scale} scale: limits {text(found)}")
