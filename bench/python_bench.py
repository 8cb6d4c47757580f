"""The Python module beside the other ways of getting the same numbers into
NumPy, side by side in one run: the module; the program writing a .npy that
NumPy loads; the same windows computed in plain NumPy (numpy_peer.py); and a
common scientific library's spectrogram function. Each way runs in a process
of its own, in turns, so the times are wall times of whole computations from
a file on disk and the memory is each process's peak resident size.

    PYTHONPATH=build/ci/python /usr/bin/python3 bench/python_bench.py [LENGTH] [ROUNDS]

LENGTH (default 4,641,652, the length of E. coli K-12) bases of seeded
random sequence with period-3 stretches, window 128, 256 x 1000, mean.
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(os.environ.get("SPECTROGRAM_BUILD", HERE.parent / "build" / "ci"))

READ = """
import numpy as np
def codes_of(path):
    text = open(path, 'rb').read().split(b'\\n', 1)[1].replace(b'\\n', b'')
    table = np.zeros(256, np.uint8)
    for i, c in enumerate(b'ACGT'):
        table[c] = table[c + 32] = i + 1
    return table[np.frombuffer(text, np.uint8)]
"""

WAYS = {
    "module": "import dna_spectrogram as ds\nv = ds.spectrogram(PATH, 128).values",
    "program, .npy, np.load": (
        "import subprocess, numpy as np\n"
        "subprocess.run([FT, PATH, '128', '--no-image', '--matrix', NPY], check=True, capture_output=True)\n"
        "v = np.load(NPY)"),
    "plain NumPy": READ + "import numpy_peer\nv = numpy_peer.spectrogram(codes_of(PATH), 128)",
    "scipy.signal.spectrogram": READ + "import numpy_peer\nv = numpy_peer.scipy_spectrogram(codes_of(PATH), 128)",
}


def genome(path, length):
    import numpy as np

    rng = np.random.default_rng(11)
    codes = rng.integers(0, 4, length)
    for first in range(0, length, 200_000):
        third = np.arange(first, min(length, first + 120_000), 3)
        codes[third[rng.random(third.size) < 0.4]] = 2
    letters = np.frombuffer(b"ACGT", np.uint8)[codes].tobytes()
    with open(path, "wb") as out:
        out.write(b">synthetic\n")
        for i in range(0, length, 80):
            out.write(letters[i:i + 80] + b"\n")


def run(way, path, npy):
    # The child times its own work too, from its first line to the values in
    # hand, without the interpreter's start.
    body = "\n".join(["import time", "started = time.perf_counter()", WAYS[way],
                      "print(time.perf_counter() - started)"])
    code = f"PATH = {str(path)!r}\nFT = {str(BUILD / 'ft_spectrogram')!r}\nNPY = {str(npy)!r}\n" + body
    env = dict(os.environ, PYTHONPATH=f"{BUILD / 'python'}:{HERE}")
    started = time.perf_counter()
    child = subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE, text=True)
    inside = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    if status != 0:
        raise SystemExit(f"{way} failed")
    return elapsed, float(inside), usage.ru_maxrss / 1024


def main():
    length = int(sys.argv[1]) if len(sys.argv) > 1 else 4_641_652
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch) / "genome.fa"
        genome(path, length)
        results = {way: [] for way in WAYS}
        for _ in range(rounds):
            for way in WAYS:
                results[way].append(run(way, path, pathlib.Path(scratch) / "m.npy"))
    print(f"{length:,} bases, window 128, 256 x 1000, mean at step 64, {rounds} rounds, {os.cpu_count()} CPUs")
    print("| way | process s | of it, the work s | peak MiB | work / module's |")
    print("|---|---|---|---|---|")
    module = statistics.median(w for _, w, _ in results["module"])
    for way, runs in results.items():
        seconds = statistics.median(t for t, _, _ in runs)
        work = statistics.median(w for _, w, _ in runs)
        print(f"| {way} | {seconds:.2f} | {work:.2f} | {max(m for _, _, m in runs):.0f} | {work / module:.1f} |")


if __name__ == "__main__":
    main()
