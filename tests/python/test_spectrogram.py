"""spectrogram(): the programs' values, pictures and files, from Python."""

import _thread
import gzip
import os
import pathlib
import random
import struct
import subprocess
import threading
import time
import zlib

import numpy as np
import pyBigWig
import pytest

import dna_spectrogram as ds

PROGRAMS = {"ft": os.environ["FT_SPECTROGRAM"], "ar": os.environ["AR_SPECTROGRAM"]}


def striped_record(length, seed, name="chrT"):
    """Random bases with a period-3 stretch in the middle third and a run of N."""
    rng = random.Random(seed)
    bases = [("G" if length // 3 < i < 2 * length // 3 and i % 3 == 0 else rng.choice("ACGT")) for i in range(length)]
    bases[length // 10:length // 10 + 300] = "N" * 300
    text = "".join(bases)
    return f">{name} a test record\n" + "".join(text[i:i + 60] + "\n" for i in range(0, len(text), 60)), text


@pytest.fixture(scope="module")
def genome(tmp_path_factory):
    directory = tmp_path_factory.mktemp("genome")
    fasta, letters = striped_record(9000, 7)
    (directory / "g.fa").write_text(fasta)
    return directory, letters


def program_outputs(directory, method, arguments, image, matrix):
    command = [PROGRAMS[method], "g.fa", *arguments, "-o", image, "--matrix", matrix]
    subprocess.run(command, cwd=directory, check=True, capture_output=True)
    return directory / image, directory / matrix


def png_pixels(path):
    """The RGB pixels of an 8-bit RGB PNG, top row first (enough of PNG for the programs' files)."""
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 3 * width
    rows = np.zeros((height, stride), np.int32)
    previous = np.zeros(stride, np.int32)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, r * (stride + 1) + 1).astype(np.int32)
        out = np.zeros(stride, np.int32)
        for i in range(stride):
            left = out[i - 3] if i >= 3 else 0
            up = previous[i]
            corner = previous[i - 3] if i >= 3 else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = left
            elif kind == 2:
                predictor = up
            elif kind == 3:
                predictor = (left + up) // 2
            else:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
            out[i] = (line[i] + predictor) & 255
        rows[r] = out
        previous = out
    return rows.reshape(height, width, 3).astype(np.uint8)


def plot_of_png(path, rows, columns):
    """The plot area of a program's picture, row 0 the lowest frequency (it lies 38 rows up, 43 columns in)."""
    pixels = png_pixels(path)
    height = pixels.shape[0]
    return pixels[height - 1 - 38 - np.arange(rows)][:, 43:43 + columns]


CASES = [
    ("ft", ["96"], dict(window=96), "mean"),
    ("ft", ["96"], dict(window=96), "max"),
    ("ft", ["96"], dict(window=96), "sample"),
    ("ft", ["96", "--taper", "hann", "--step", "7"], dict(window=96, taper="hann", step=7), "mean"),
    ("ar", ["80", "6"], dict(window=80, method="ar", order=6), "mean"),
    ("ar", ["80", "6"], dict(window=80, method="ar", order=6), "sample"),
]


@pytest.mark.parametrize("method, arguments, call, summary", CASES,
                         ids=[f"{c[0]}-{c[3]}-{len(c[1])}" for c in CASES])
def test_values_and_pixels_are_the_programs(genome, method, arguments, call, summary):
    directory, _ = genome
    png, npy = program_outputs(directory, method, [*arguments, "--summary", summary, "--columns", "300"],
                               f"{method}-{summary}.png", f"{method}-{summary}.npy")
    s = ds.spectrogram(directory / "g.fa", summary=summary, columns=300, **call)
    assert s.values.dtype == np.float32 and s.values.shape == (256, 300)
    assert s.values.tobytes() == np.load(npy).tobytes()
    assert np.array_equal(s.to_rgb(), plot_of_png(png, 256, 300))


def test_axes_and_meta_describe_the_values(genome):
    directory, _ = genome
    s = ds.spectrogram(directory / "g.fa", 128, rows=300, columns=256)
    archive = directory / "axes.npz"
    subprocess.run([PROGRAMS["ft"], "g.fa", "128", "--rows", "300", "--columns", "256", "--no-image", "--matrix",
                    "axes.npz"], cwd=directory, check=True, capture_output=True)
    saved = np.load(archive)
    assert np.array_equal(s.frequency, saved["frequency"])
    assert np.array_equal(s.start, saved["start"]) and np.array_equal(s.end, saved["end"])
    # The columns tile the record.
    assert s.start[0] == 0 and s.end[-1] == 9000 and np.array_equal(s.start[1:], s.end[:-1])
    assert s.meta["program"] == "ft_spectrogram" and s.meta["window"] == 128 and s.meta["summary"] == "mean"
    assert s.meta["step"] == 64 and s.meta["rows"] == 300 and s.record == "chrT"
    # The meta's command runs the program to the same values.
    command = s.meta["command"]
    subprocess.run([PROGRAMS["ft"], *command[1:], "--no-image", "--matrix", "again.npy"], cwd=directory,
                   check=True, capture_output=True)
    assert np.load(directory / "again.npy").tobytes() == s.values.tobytes()


def test_no_data_is_nan_and_left_out_of_the_track(genome):
    directory, _ = genome
    s = ds.spectrogram(directory / "g.fa", 32, columns=0, step=1)
    gap = np.isnan(s.values).all(axis=0)
    # The windows wholly inside the run of N (positions 900 to 1199) hold no
    # base; the first 16 positions have no whole window.
    assert gap[950:1150].all() and gap[:16].all() and not gap[16:800].any()
    track = s.track(bin=1)
    assert not ((track["start"] >= 916) & (track["end"] <= 1184)).any()
    assert np.isfinite(track["value"]).all() and (track["chrom"] == "chrT").all()
    assert track["start"][0] == 16 and track["end"][-1] == 9000 - 16 + 1


def read_bedgraph(path):
    lines = pathlib.Path(path).read_text().splitlines()
    assert lines[0].startswith("track type=bedGraph")
    fields = [line.split("\t") for line in lines[1:]]
    return ([f[0] for f in fields], np.array([int(f[1]) for f in fields]), np.array([int(f[2]) for f in fields]),
            np.array([float(f[3]) for f in fields]))


@pytest.mark.parametrize("method,arguments,order", [("ft", ["96"], None), ("ar", ["64", "8"], 8)])
def test_track_gives_the_programs_track_without_a_spectrogram(genome, tmp_path, method, arguments, order):
    directory, letters = genome
    window = int(arguments[0])
    for bin_, period, summary in [(None, 3, "mean"), (1, 3, "mean"), (500, 10.4, "max")]:
        extra = ([] if bin_ is None else ["--track-bin", str(bin_)]) + ["--period", str(period), "--summary", summary]
        subprocess.run([PROGRAMS[method], "g.fa", *arguments, "--no-image", "--track", str(tmp_path / "t.bg"), *extra],
                       cwd=directory, check=True, capture_output=True)
        chrom, start, end, value = read_bedgraph(tmp_path / "t.bg")
        t = ds.track(directory / "g.fa", window, period, bin_, method=method, order=order, summary=summary)
        assert t.dtype == np.dtype([("chrom", "<U4"), ("start", "<i8"), ("end", "<i8"), ("value", "<f4")])
        assert (t["chrom"] == "chrT").all() and set(chrom) == {"chrT"}
        assert np.array_equal(t["start"], start) and np.array_equal(t["end"], end)
        # The bedGraph writes six significant digits.
        assert np.allclose(t["value"], value, rtol=1e-5, atol=0)
        # The same from letters in memory, and from a spectrogram's record.
        again = ds.track(sequence=letters, window=window, period=period, bin=bin_, method=method, order=order,
                         summary=summary)
        assert np.array_equal(again["value"], t["value"]) and np.array_equal(again["start"], t["start"])
        s = ds.spectrogram(directory / "g.fa", window, method=method, order=order, summary=summary, columns=256)
        assert np.array_equal(s.track(period, bin_), t)
    with pytest.raises(ValueError, match="period"):
        ds.track(directory / "g.fa", window, 1.5, method=method, order=order)
    with pytest.raises(ValueError, match="bin"):
        ds.track(directory / "g.fa", window, 3, 0, method=method, order=order)


def test_letters_in_memory_equal_the_file(genome):
    directory, letters = genome
    from_file = ds.spectrogram(directory / "g.fa", 64, columns=256)
    assert ds.spectrogram(sequence=letters, window=64, columns=256).values.tobytes() == from_file.values.tobytes()
    lines = "\n".join(letters[i:i + 50] for i in range(0, len(letters), 50))
    assert ds.spectrogram(lines.lower().encode(), 64, columns=256).values.tobytes() == from_file.values.tobytes()


def test_records_regions_gzip_and_threads(genome, tmp_path):
    directory, _ = genome
    text = (directory / "g.fa").read_text()
    two = tmp_path / "two.fa.gz"
    two.write_bytes(gzip.compress((">first\n" + "ACGT" * 900 + "\n" + text.replace("chrT", "second", 1)).encode()))
    second = ds.spectrogram(two, 64, record="second", columns=256)
    assert second.values.tobytes() == ds.spectrogram(two, 64, record=2, columns=256).values.tobytes()
    assert second.values.tobytes() == ds.spectrogram(directory / "g.fa", 64, columns=256).values.tobytes()
    region = ds.spectrogram(directory / "g.fa", 64, region="chrT:2001-5000", columns=256)
    assert region.start[0] == 2000 and region.end[-1] == 5000 and region.meta["region"] == "chrT:2001-5000"
    one = ds.spectrogram(directory / "g.fa", 64, columns=256, threads=1)
    assert one.values.tobytes() == ds.spectrogram(directory / "g.fa", 64, columns=256).values.tobytes()


def test_save_writes_the_programs_files(genome, tmp_path):
    directory, _ = genome
    s = ds.spectrogram(directory / "g.fa", 96, columns=300)
    png, npy = program_outputs(directory, "ft", ["96", "--columns", "300", "--colours", "viridis"], "v.png", "v.npz")
    s.save(tmp_path / "v.png", colours="viridis")
    s.save(tmp_path / "v.npz")
    s.save(tmp_path / "v.bedgraph")
    assert np.array_equal(png_pixels(tmp_path / "v.png"), png_pixels(png))
    ours, theirs = np.load(tmp_path / "v.npz"), np.load(npy)
    for member in ("values", "frequency", "start", "end"):
        assert ours[member].tobytes() == theirs[member].tobytes()
    lines = (tmp_path / "v.bedgraph").read_text().splitlines()
    assert lines[0].startswith("track type=bedGraph")
    values = [float(line.split("\t")[3]) for line in lines[1:]]
    # The track writes six significant digits.
    assert np.allclose(values, s.track()["value"], rtol=1e-5, atol=0)
    # The same track as a bigWig, its values float32 as the track's.
    s.save(tmp_path / "v.BigWig")
    bigwig = pyBigWig.open(str(tmp_path / "v.BigWig"))
    assert bigwig.chroms() == {"chrT": 9000}
    intervals = np.array(bigwig.intervals("chrT"))
    track = s.track()
    assert np.array_equal(intervals[:, 0], track["start"]) and np.array_equal(intervals[:, 1], track["end"])
    assert np.array_equal(intervals[:, 2].astype(np.float32), track["value"])
    with pytest.raises(ValueError, match="extension"):
        s.save(tmp_path / "v.jpeg")


def test_shared_limits_paint_two_records_alike(genome):
    directory, _ = genome
    a = ds.spectrogram(directory / "g.fa", 64, columns=256)
    b = ds.spectrogram(sequence="ACGT" * 3000, window=64, columns=256)
    limits = (0.0, float(max(np.nanmax(a.values), np.nanmax(b.values))))
    own = (float(np.nanmin(a.values)), float(np.nanmax(a.values)))
    assert np.array_equal(a.to_rgb(scale="linear", limits=own), a.to_rgb(scale="linear"))
    # The default scale is the log one, in dB.
    assert np.array_equal(a.to_rgb(), a.to_rgb(scale="log", range="auto"))
    shared = a.to_rgb(scale="linear", limits=limits)
    assert shared.shape == (256, 256, 3) and not np.array_equal(
        shared, a.to_rgb(scale="linear", colours="grey", limits=limits))
    assert np.array_equal(a.to_rgb(scale="log", range=30), a.to_rgb(scale="log", range="30"))


ERRORS = [
    (dict(window=0), ValueError, "window must be at least 1"),
    (dict(window=(1 << 20) + 1), ValueError, "window 1048577 is above the largest, 1048576"),
    (dict(window=1 << 40), ValueError, "for window: expected an integer from -2147483648 to 2147483647"),
    (dict(window=64, rows=1 << 31), ValueError, "for rows: expected an integer from -2147483648"),
    (dict(window=64, columns=-(1 << 31) - 1), ValueError, "for columns: expected an integer"),
    (dict(window=64, step=1 << 31), ValueError, "for step: expected an integer"),
    (dict(window=64, method="ar", order=1 << 31), ValueError, "for order: expected an integer"),
    (dict(window=64, threads=-1), ValueError, "for threads: expected an integer from 0 to 2147483647"),
    (dict(window=64, rows=256.0), ValueError, "for rows: expected an integer"),
    (dict(window=64, method="ar"), ValueError, "needs an order"),
    (dict(window=64, order=4), ValueError, "takes no order"),
    (dict(window=64, method="xx"), ValueError, "unknown method"),
    (dict(window=64, summary="median"), ValueError, "median"),
    (dict(window=64, taper="blackman"), ValueError, "blackman"),
    (dict(window=64, method="ar", order=4, taper="hann"), ValueError, "takes no taper"),
    (dict(window=64, region="chrT:20-10"), ValueError, "20-10"),
    (dict(window=64, record="absent"), KeyError, "No record named 'absent'"),
    (dict(window=64, record=3), KeyError, "Record 3 not found"),
]


@pytest.mark.parametrize("arguments, error, text", ERRORS, ids=[e[2] for e in ERRORS])
def test_bad_arguments_raise_with_the_programs_text(genome, arguments, error, text):
    directory, _ = genome
    with pytest.raises(error, match=text):
        ds.spectrogram(directory / "g.fa", **arguments)


def test_files_and_sources_that_cannot_serve(tmp_path):
    with pytest.raises(FileNotFoundError):
        ds.spectrogram(tmp_path / "absent.fa", 64)
    with pytest.raises(ValueError, match="exactly one"):
        ds.spectrogram(tmp_path / "absent.fa", 64, sequence="ACGT")
    with pytest.raises(ValueError, match="exactly one"):
        ds.spectrogram(window=64)


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def test_interrupt_ends_a_long_run_and_leaves_no_thread():
    letters = "".join(random.Random(3).choice("ACGT") for _ in range(400_000))
    before = threads_of_this_process()
    timer = threading.Timer(0.3, _thread.interrupt_main)
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        # Every window of 400 kbp at 1024 rows: far longer than the wait.
        ds.spectrogram(sequence=letters, window=512, rows=1024, columns=0, summary="sample")
    elapsed = time.monotonic() - started
    timer.join()
    assert elapsed < 20
    assert threads_of_this_process() == before
