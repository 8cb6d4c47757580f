"""The module keeps the programs' promises: no input replaced, no value read as an option, nothing cut off."""

import _thread
import errno
import os
import threading
import time

import numpy as np
import pytest

import dna_spectrogram as ds


@pytest.fixture()
def two_records(tmp_path):
    text = ">first\n" + "ACGTTGCA" * 500 + "\n>-t8 second\n" + "GGCAT" * 800 + "\n"
    path = tmp_path / "two.fa"
    path.write_text(text)
    return path, text


def test_save_never_replaces_the_sequence_file_or_its_index(tmp_path):
    # A sequence file whose name an output could take, and links to it and to its index.
    path = tmp_path / "genome.png"
    text = ">g\n" + "ACGT" * 1000 + "\n"
    path.write_text(text)
    (tmp_path / "genome.png.fai").write_text("g\t4000\t3\t4000\t4001\n")
    s = ds.spectrogram(path, 64, columns=256)
    (tmp_path / "link.png").symlink_to(path)
    (tmp_path / "index.npz").symlink_to(tmp_path / "genome.png.fai")
    for target, named in [(path, "the sequence file"), (tmp_path / "." / "genome.png", "the sequence file"),
                          (tmp_path / "link.png", "the sequence file"), (tmp_path / "index.npz", "the index")]:
        with pytest.raises(FileExistsError, match=f"would replace {named}") as raised:
            s.save(target)
        assert raised.value.errno == errno.EEXIST and raised.value.filename == str(target)
    assert path.read_text() == text and (tmp_path / "genome.png.fai").read_text().startswith("g\t")


def test_paths_names_and_regions_that_begin_with_a_dash_are_values(two_records, tmp_path, monkeypatch):
    path, _ = two_records
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-data.fa").write_text(path.read_text())
    dashed = ds.spectrogram("-data.fa", 64, columns=256)
    assert dashed.values.tobytes() == ds.spectrogram(path, 64, columns=256).values.tobytes()
    # The recorded command runs as it reads: the file written from "./".
    assert "./-data.fa" in dashed.meta["command"]
    named = ds.spectrogram(path, 64, record="-t8", columns=256)
    assert named.record == "-t8" and named.end[-1] == 4000
    region = ds.spectrogram(path, 64, region="-t8:101-2000", columns=256)
    assert region.meta["region"] == "-t8:101-2000"
    named.save("-t8.png")
    assert (tmp_path / "-t8.png").read_bytes()[:4] == b"\x89PNG"


@pytest.mark.parametrize("where", ["source", "record", "region", "save", "records"])
def test_an_embedded_nul_is_refused_not_cut(two_records, tmp_path, where):
    path, _ = two_records
    with pytest.raises(ValueError, match="NUL"):
        if where == "source":
            ds.spectrogram(str(path) + "\0.gz", 64)
        elif where == "record":
            ds.spectrogram(path, 64, record="first\0x")
        elif where == "region":
            ds.spectrogram(path, 64, region="first\0:1-100")
        elif where == "records":
            ds.records(str(path) + "\0")
        else:
            ds.spectrogram(path, 64, columns=256).save(str(tmp_path / "x.png") + "\0.bg")
    assert not (tmp_path / "x.png").exists()


def test_fasta_text_in_memory_is_read_as_the_file_is(two_records):
    path, text = two_records
    from_file = ds.spectrogram(path, 64, columns=256)
    assert ds.spectrogram(path.read_bytes(), 64, columns=256).values.tobytes() == from_file.values.tobytes()
    assert ds.spectrogram(sequence=text, window=64, columns=256).values.tobytes() == from_file.values.tobytes()
    second = ds.spectrogram(path.read_bytes(), 64, record="-t8", columns=256)
    assert second.values.tobytes() == ds.spectrogram(path, 64, record=2, columns=256).values.tobytes()
    assert ds.spectrogram(("\ufeff\n" + text).encode(), 64, columns=256).record == "first"


def test_letters_in_memory_are_never_cut_off():
    whole = ds.spectrogram(sequence="ACGTTGCA" * 500, window=64, columns=256)
    spaced = ds.spectrogram(sequence="ACGTTGCA " * 250 + "\n" + "ACGTTGCA\t" * 250, window=64, columns=256)
    assert spaced.values.tobytes() == whole.values.tobytes() and spaced.end[-1] == 4000
    for letters, offset in [("ACGT-ACGT" * 100, 4), ("ACGT" * 100 + "1", 400), ("ACGT\0ACGT", 4)]:
        with pytest.raises(ValueError, match=f"at offset {offset}"):
            ds.spectrogram(sequence=letters, window=64)
        with pytest.raises(ValueError, match=f"at offset {offset}"):
            ds.spectrogram(letters.encode(), 64)


def test_the_period_reaches_the_track_exactly(two_records, tmp_path):
    path, _ = two_records
    s = ds.spectrogram(path, 64, columns=256)
    # A period a hair beyond the one whose 1/P lies midway between two rows,
    # on the other side of it from the period's rounding to six decimals.
    mid = 1 / ((s.frequency[170] + s.frequency[171]) / 2)
    rounded = round(mid, 6)
    period = mid + (1e-8 if rounded < mid else -1e-8)
    assert round(period, 6) == rounded
    s.save(tmp_path / "t.bedgraph", period=period)
    lines = (tmp_path / "t.bedgraph").read_text().splitlines()[1:]
    saved = np.array([float(line.split("\t")[3]) for line in lines])
    assert np.allclose(saved, s.track(period=period)["value"], rtol=1e-5, atol=0)


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def interrupted_after(seconds, call):
    """Runs call with Ctrl-C arriving after seconds; the time it took to end."""
    timer = threading.Timer(seconds, _thread.interrupt_main)
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call()
    finally:
        timer.cancel()
        timer.join()
    return time.monotonic() - started - seconds


def test_interrupt_ends_reading_an_endless_file():
    before = threads_of_this_process()
    assert interrupted_after(0.3, lambda: ds.records("/dev/zero")) < 2
    assert interrupted_after(0.3, lambda: ds.spectrogram("/dev/zero", 64)) < 2
    assert threads_of_this_process() == before


def test_interrupt_ends_a_long_save_and_leaves_no_file(tmp_path):
    rng = np.random.default_rng(5)
    letters = "".join(rng.choice(list("ACGT"), 60_000))
    s = ds.spectrogram(sequence=letters, window=64, rows=1024, columns=0, summary="sample")
    before = threads_of_this_process()
    target = tmp_path / "all.tsv"
    assert interrupted_after(0.3, lambda: s.save(target)) < 2
    assert not target.exists() and os.listdir(tmp_path) == []
    assert threads_of_this_process() == before
