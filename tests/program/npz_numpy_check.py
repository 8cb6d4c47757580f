#!/usr/bin/python3
"""NumPy reads the .npz a program writes, with no pickle: the values equal the
.npy of the same run, the frequencies the .tsv's, the columns tile the record,
and the meta is JSON with exactly the documented keys.

    npz_numpy_check.py PROGRAM SEQUENCE_FILE WINDOW [ORDER]
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

KEYS = ["program", "version", "record", "region", "window", "order", "rows", "columns", "summary",
        "step", "taper", "scale", "colours", "limits", "command"]


def main():
    program, sequence, *settings = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        def run(matrix):
            subprocess.run([program, sequence, *settings, "--rows", "300", "--columns", "500",
                            "--matrix", os.path.join(work, matrix), "-o", os.path.join(work, "p.png")],
                           check=True, stdout=subprocess.DEVNULL)
        for matrix in ("m.npz", "m.npy", "m.tsv"):
            run(matrix)
        archive = np.load(os.path.join(work, "m.npz"), allow_pickle=False)
        assert sorted(archive.files) == ["end", "frequency", "meta", "start", "values"], archive.files
        values = archive["values"]
        assert values.dtype == np.float32 and values.shape == (300, 500), (values.dtype, values.shape)
        assert np.array_equal(values, np.load(os.path.join(work, "m.npy")), equal_nan=True)
        table = np.loadtxt(os.path.join(work, "m.tsv"), comments="#", delimiter="\t", skiprows=0,
                           dtype=str)
        frequency = archive["frequency"]
        assert frequency.dtype == np.float64
        assert np.array_equal(frequency, table[1:, 0].astype(np.float64))
        start, end = archive["start"], archive["end"]
        assert start.dtype == np.int64 and end.dtype == np.int64
        assert start[0] == 0 and np.all(start[1:] == end[:-1]) and np.all(start < end)
        meta = archive["meta"]
        assert meta.dtype.kind == "S" and meta.shape == (1,), (meta.dtype, meta.shape)
        fields = json.loads(meta[0].decode("utf-8"))
        assert list(fields) == KEYS, list(fields)
        assert fields["rows"] == 300 and fields["columns"] == 500
        assert fields["program"] == os.path.basename(program)
        assert isinstance(fields["command"], list) and fields["command"][0] == os.path.basename(program)
        # Painted in dB by default: from the largest value down a whole number of dB.
        low, high = fields["limits"]
        assert fields["scale"] == "log", fields["scale"]
        assert high == 10 * np.log10(float(np.nanmax(values))), (low, high)
        assert high - low >= 10 and high - low == round(high - low), (low, high)
        print(f"{os.path.basename(program)}: {values.shape}, record {fields['record']}, ends {end[-1]}")


if __name__ == "__main__":
    main()
