"""records(): the names and lengths of a file's records, read or indexed."""

import gzip
import pathlib

import pytest

import dna_spectrogram as ds

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def write(path, text):
    path.write_text(text)
    return path


def test_lists_every_record_in_order_with_its_positions(tmp_path):
    fasta = write(tmp_path / "g.fa", ">chr1 first\nACGT\nNNac\n>empty\n>chr2\nAC\n")
    assert ds.records(fasta) == [("chr1", 8), ("empty", 0), ("chr2", 2)]


def test_reads_gzip_and_the_index_alike(tmp_path):
    text = ">a\n" + "ACGT" * 30 + "\n>b\n" + "GG\n"
    plain = write(tmp_path / "g.fa", text)
    (tmp_path / "z.fa.gz").write_bytes(gzip.compress(text.encode()))
    indexed = write(tmp_path / "i.fa", text)
    write(tmp_path / "i.fa.fai", "a\t120\t3\t120\t121\nb\t2\t127\t2\t3\n")
    expected = [("a", 120), ("b", 2)]
    assert ds.records(plain) == expected
    assert ds.records(str(tmp_path / "z.fa.gz")) == expected
    assert ds.records(indexed) == expected


def test_the_example_genome():
    assert ds.records(EXAMPLES / "phiX174.fa") == [("phix", 5386)]


def test_missing_file_is_file_not_found_with_the_programs_text(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        ds.records(tmp_path / "absent.fa")
    assert raised.value.strerror == "i/p open error."
    assert raised.value.filename == str(tmp_path / "absent.fa")


def test_a_directory_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as raised:
        ds.records(tmp_path)
    assert not isinstance(raised.value, FileNotFoundError)
    assert raised.value.strerror == f"Read error on '{tmp_path}'."
