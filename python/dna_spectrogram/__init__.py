"""DNA spectrograms as NumPy arrays.

The four bases' power spectra, window by window along a DNA sequence,
combined per point: the numbers behind the pictures of ``ft_spectrogram``
(a Fourier transform of each tapered window) and ``ar_spectrogram`` (a Burg
autoregressive model of each window), computed by the same engine, so that
the values equal, byte for byte, those the programs write.

Functions
---------
spectrogram
    Compute the spectrogram of a record, a region, or letters in memory.
records
    The names and lengths of a sequence file's records.

Examples
--------
>>> import dna_spectrogram as ds
>>> s = ds.spectrogram("examples/lambda_phage.fna", 128)  # doctest: +SKIP
>>> s.values.shape, s.frequency[-1]  # doctest: +SKIP
((256, 1000), 0.5)
"""

from __future__ import annotations

import json
import os
from typing import Any, Dict, List, Optional, Tuple, Union

import numpy as np

from . import _engine

__all__ = ["Spectrogram", "records", "spectrogram", "track", "__version__"]

__version__: str = _engine.version

PathLike = Union[str, "os.PathLike[str]"]

_IMAGE_EXTENSIONS = (".png", ".bmp", ".svg")
_MATRIX_EXTENSIONS = (".npz", ".npy", ".tsv")
_TRACK_EXTENSIONS = (".bedgraph", ".bg", ".bdg", ".bw", ".bigwig")


class Spectrogram:
    """The spectrogram of one record or region.

    Attributes
    ----------
    values : numpy.ndarray of float32, shape (rows, columns)
        The combined value of every point: row 0 is the lowest frequency,
        column 0 the first stretch of positions. NaN where a column holds no
        data (no window of its stretch holds an A, C, G or T). Read-only; it
        shares memory with the engine's result. Take ``values.copy()`` to
        change it.
    frequency : numpy.ndarray of float64, shape (rows,)
        The frequency of every row in cycles per base, exactly those the rows
        were computed at (not always evenly spaced).
    start, end : numpy.ndarray of int64, shape (columns,)
        The 0-based, half-open stretch ``[start, end)`` of positions each
        column stands for, in the record's coordinates.
    meta : dict
        How the values were made: program, version, record, region, window,
        order, rows, columns, summary, step, taper, the painting's defaults
        and the equivalent command line, as a ``.npz`` file's ``meta`` holds it.
    record : str
        The record's name.
    """

    def __init__(self, computed: Any) -> None:
        self._computed = computed
        arrays = computed.arrays()
        self.values: np.ndarray = arrays["values"]
        self.frequency: np.ndarray = arrays["frequency"]
        self.start: np.ndarray = arrays["start"]
        self.end: np.ndarray = arrays["end"]
        self.meta: Dict[str, Any] = json.loads(arrays["meta"])
        self.record: str = arrays["record"]

    def __repr__(self) -> str:
        rows, columns = self.values.shape
        return (f"<Spectrogram of {self.meta.get('region') or self.record!r}: {self.meta['program']}, "
                f"window {self.meta['window']}, {rows} x {columns}, {self.meta['summary']}>")

    def to_rgb(self, scale: Optional[str] = None, colours: str = "hue", limits: Optional[Tuple[float, float]] = None,
               range: Union[float, str, None] = None) -> np.ndarray:
        """Paint the values as the programs paint their pictures.

        Parameters
        ----------
        scale : {"linear", "log"}, optional
            ``linear`` from the lowest to the highest value, ``log`` in dB;
            by default ``log``, or ``linear`` for ``summary="sample"``, as
            the programs paint.
        colours : {"hue", "viridis", "magma", "grey"}
            The colour map.
        limits : (float, float), optional
            The colour scale's ends, in the scale's unit (the combined value,
            or dB for ``log``); values outside are painted at the ends. Give
            several spectrograms the same limits to compare them.
        range : float or "auto", optional
            The log scale's span in dB below its highest value (default
            ``"auto"``: down to the 1st percentile).

        Returns
        -------
        numpy.ndarray of uint8, shape (rows, columns, 3)
            Red, green and blue of every point, in the order of ``values``
            (row 0 the lowest frequency): the picture's plot area exactly as
            the program paints it. Draw it with ``origin="lower"``.
        """
        return self._computed.to_rgb(scale, colours, _limits_text(limits), _range_text(range))

    def save(self, path: PathLike, *, scale: Optional[str] = None, colours: str = "hue",
             limits: Optional[Tuple[float, float]] = None, range: Union[float, str, None] = None,
             period: float = 3) -> None:
        """Write the spectrogram with the programs' own writers.

        The extension chooses what is written: ``.png``, ``.bmp`` or ``.svg``
        (a picture, painted as `to_rgb` paints it), ``.npz``, ``.npy`` or
        ``.tsv`` (the values with their axes), ``.bedgraph``, ``.bg`` or
        ``.bdg`` (the period track, see `track`), ``.bw`` or ``.bigwig``
        (the same track as a bigWig, its record listed whole, with zoom
        levels). A file of that name is
        replaced only by a complete one; the sequence file the values were
        computed from, and its index, are never replaced. Ctrl-C ends the
        writing within a moment and leaves no file.

        Raises
        ------
        ValueError
            For an extension of none of these kinds, or a path holding a NUL.
        OSError
            When the file cannot be written, or would replace the sequence
            file or its index (``errno.EEXIST``, with the programs' message).
        KeyboardInterrupt
            When interrupted (Ctrl-C).
        """
        path = _text_argument("path", os.fspath(path))
        extension = os.path.splitext(path)[1].lower()
        if extension in _IMAGE_EXTENSIONS:
            kind = "image"
        elif extension in _MATRIX_EXTENSIONS:
            kind = "matrix"
        elif extension in _TRACK_EXTENSIONS:
            kind = "track"
        else:
            raise ValueError(f"cannot tell what to write from the extension of {path!r}: expected one of "
                             + ", ".join(_IMAGE_EXTENSIONS + _MATRIX_EXTENSIONS + _TRACK_EXTENSIONS))
        self._computed.save(path, kind, scale, colours, _limits_text(limits), _range_text(range), float(period))

    def track(self, period: float = 3, bin: Optional[int] = None) -> np.ndarray:
        """The strength of one period along the record, as ``--track`` writes it.

        Computed from the record's windows themselves, as the programs do,
        not read off `values`: it depends on no rows or columns.

        Parameters
        ----------
        period : float
            The period in bases (at least 2): 3 for protein-coding DNA, 10.4
            for the helical repeat.
        bin : int, optional
            Bases an interval spans (``--track-bin``; default: the step).

        Returns
        -------
        numpy.ndarray
            The intervals, as `track` gives them.
        """
        return _track_array(self.record, *self._computed.track(float(period), _engine_int("bin", bin, least=1)))


def _track_array(chrom: str, start: np.ndarray, end: np.ndarray, value: np.ndarray) -> np.ndarray:
    """The intervals as a structured array: chrom (str), start and end (int64), value (float32)."""
    out = np.empty(start.size, dtype=[("chrom", f"U{max(1, len(chrom))}"), ("start", "<i8"), ("end", "<i8"),
                                      ("value", "<f4")])
    out["chrom"], out["start"], out["end"], out["value"] = chrom, start, end, value
    return out


def _text_argument(name: str, value: Any) -> Any:
    """`value`, refused where it holds a NUL, which a file name or a record's name cannot hold."""
    if isinstance(value, (str, bytes)) and ("\0" if isinstance(value, str) else b"\0") in value:
        raise ValueError(f"{name} holds a NUL character: {value!r}")
    return value


_LAYOUT = str.maketrans("", "", " \t\r\n\v\f")


def _checked_letters(name: str, text: str) -> str:
    """The letters of `text` without its spaces and line ends; any other character is refused."""
    letters = text.translate(_LAYOUT)
    if letters and not (letters.isascii() and letters.isalpha()):
        offset, char = next((i, c) for i, c in enumerate(text)
                            if not (c.isascii() and (c.isalpha() or c in " \t\r\n\v\f")))
        raise ValueError(f"{name} holds {char!r} at offset {offset}: only letters (one position each), spaces and "
                         "line ends are read; give FASTA text, starting with '>', to have lines read as a file's are")
    return letters


def _is_fasta(text: str) -> bool:
    """Whether letters given in memory are FASTA text: their first character, past a byte-order mark and white space, is '>'."""
    return text.lstrip("\ufeff\xef\xbb\xbf \t\r\n").startswith(">")


def _limits_text(limits: Optional[Tuple[float, float]]) -> Optional[str]:
    if limits is None:
        return None
    low, high = limits
    return f"{float(low)!r}:{float(high)!r}"


def _range_text(range_db: Union[float, str, None]) -> Optional[str]:
    if range_db is None:
        return None
    return range_db if isinstance(range_db, str) else repr(float(range_db))


def _engine_int(name: str, value: Any, least: int = -(1 << 31)) -> Optional[int]:
    """`value` as the engine's int, refused as the programs refuse an option's number."""
    if value is None:
        return None
    largest = (1 << 31) - 1
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or not least <= value <= largest:
        raise ValueError(f"invalid value '{value}' for {name}: expected an integer from {least} to {largest}")
    return int(value)


def _compute(source: Union[PathLike, bytes, None], window: Optional[int], *, sequence: Optional[str], method: str,
             order: Optional[int], record: Union[str, int, None], region: Optional[str], rows: int, columns: int,
             summary: str, step: Optional[int], taper: Optional[str], threads: Optional[int], analyse: bool) -> Any:
    """The engine's computation of the arguments `spectrogram` takes; with analyse False, the record alone."""
    if (source is None) == (sequence is None):
        raise ValueError("give exactly one of source (a path or bytes) and sequence= (the letters as a str)")
    if window is None:
        raise ValueError("window is required")
    if isinstance(window, bool) or not isinstance(window, (int, np.integer)):
        raise ValueError(f"window must be an int, not {window!r}")
    window = _engine_int("window", window)
    order = _engine_int("order", order)
    rows = _engine_int("rows", rows)
    columns = _engine_int("columns", columns)
    step = _engine_int("step", step)
    threads = _engine_int("threads", threads, least=0)
    path: Optional[str] = None
    letters: Optional[str] = None
    if sequence is not None:
        if not isinstance(sequence, str):
            raise ValueError("sequence= takes the letters as a str; give bytes as source")
        letters = sequence
        name = "sequence"
    elif isinstance(source, (bytes, bytearray, memoryview)):
        letters = bytes(source).decode("latin-1")
        name = "source"
    else:
        path = _text_argument("source", os.fspath(source))
    fasta = letters is not None and _is_fasta(letters)
    if letters is not None and not fasta:
        letters = _checked_letters(name, letters)
    _text_argument("record", record)
    _text_argument("region", region)
    record_name = record if isinstance(record, str) else None
    record_number = None
    if record is not None and not isinstance(record, str):
        if isinstance(record, bool) or not isinstance(record, (int, np.integer)) or record < 1:
            raise ValueError(f"record must be a name or a number from 1, not {record!r}")
        record_number = int(record)
    if letters is not None and not fasta and record is not None:
        raise ValueError("letters in memory are one record: record= does not apply")
    return _engine.compute(method, path, letters, fasta, window, order, record_name, record_number, region, rows,
                           columns, summary, step, taper, 0 if threads is None else threads, analyse)


def spectrogram(source: Union[PathLike, bytes, None] = None, window: Optional[int] = None, *,
                sequence: Optional[str] = None, method: str = "ft", order: Optional[int] = None,
                record: Union[str, int, None] = None, region: Optional[str] = None, rows: int = 256,
                columns: int = 1000, summary: str = "mean", step: Optional[int] = None,
                taper: Optional[str] = None, threads: Optional[int] = None) -> Spectrogram:
    """Compute the spectrogram of a record, a region, or letters in memory.

    Parameters
    ----------
    source : str, os.PathLike or bytes
        A FASTA file (plain, gzip-compressed, or indexed with ``.fai``), or
        bytes in memory: FASTA text where they start with ``>`` (such as
        ``open(path, "rb").read()``), else the letters of one sequence, read
        as `sequence` is. Exactly one of `source` and `sequence` is given.
    window : int
        Bases in the sliding window (at least 1, at most 1048576 = 2**20).
    sequence : str, optional
        The letters of one sequence: each letter one position (A, C, G, T in
        either case a base, any other letter a position without one); spaces
        and line ends are passed over, and any other character is refused
        (ValueError), never cut off. A str that starts with ``>`` is FASTA
        text, read as a file's records are (the first record, or `record`).
    method : {"ft", "ar"}
        ``ft``: a Fourier transform of each tapered window (``ft_spectrogram``);
        ``ar``: a Burg autoregressive model of each window (``ar_spectrogram``).
    order : int, optional
        The autoregressive model's order; required for ``ar``, refused for ``ft``.
    record : str or int, optional
        The record to draw, by name (its header's first word) or by 1-based
        number (default: the first).
    region : str, optional
        ``"[NAME:]START-END"``, 1-based and inclusive as samtools writes
        regions: only those window positions are drawn (through the index
        where there is one).
    rows : int
        Frequency rows (at least 256).
    columns : int
        Position columns (at least 256; 0 for one per position).
    summary : {"mean", "max", "sample"}
        What a column stands for: the mean or the largest value of the
        windows of its stretch, or (``sample``) the one window at its start,
        as the programs' positional form draws it.
    step : int, optional
        The distance between the windows a column summarises (default half
        the window, at least 1).
    taper : {"raised-cosine", "hann", "none"}, optional
        The Fourier method's taper; by default ``hann``, or
        ``raised-cosine`` for ``summary="sample"``, as the programs weigh.
    threads : int, optional
        Threads to compute on (default: every hardware thread). The values
        never depend on it.

    Returns
    -------
    Spectrogram

    Raises
    ------
    FileNotFoundError, OSError
        When the file is not there or cannot be read.
    KeyError
        When the file holds no such record.
    ValueError
        For arguments the programs would refuse (a window below 1, an unknown
        method, summary or taper, an order missing for ``ar``, a bad region).
    MemoryError
        When the computation cannot have the memory it needs.
    KeyboardInterrupt
        When interrupted (Ctrl-C); no thread is left behind.

    Examples
    --------
    >>> import dna_spectrogram as ds
    >>> s = ds.spectrogram(sequence="ACGT" * 5000, window=64, columns=256)
    >>> s.values.shape
    (256, 256)
    >>> s.start[0], s.end[-1]
    (0, 20000)
    """
    return Spectrogram(_compute(source, window, sequence=sequence, method=method, order=order, record=record,
                                region=region, rows=rows, columns=columns, summary=summary, step=step, taper=taper,
                                threads=threads, analyse=True))


def track(source: Union[PathLike, bytes, None] = None, window: Optional[int] = None, period: float = 3,
          bin: Optional[int] = None, *, sequence: Optional[str] = None, method: str = "ft", order: Optional[int] = None,
          record: Union[str, int, None] = None, region: Optional[str] = None, summary: str = "mean",
          step: Optional[int] = None, taper: Optional[str] = None, threads: Optional[int] = None) -> np.ndarray:
    """The period track of a record, a region, or letters in memory, without a spectrogram.

    The same numbers as ``--track`` with ``--period`` and ``--track-bin``
    give: for each whole window (one that reaches past neither end of the
    record), its combined value at frequency exactly ``1 / period`` over its
    mean combined value over frequency (``ft``: the sum over the four letters
    of the squared magnitude of the tapered, mean-free window's transform at
    ``1 / period``, over the window's energy; ``ar``: the sum of the letters'
    squared model spectra there, over their mean over frequency), about 1 in
    random sequence. Windows are reduced into bins of `bin` bases aligned to
    its multiples in the record's coordinates: the mean of their values, or
    the largest under ``summary="max"``. A bin without a whole window that
    holds a base is a gap: it is left out. No spectrum rows and no matrix are
    computed.

    Parameters
    ----------
    source, window, sequence, method, order, record, region, taper, threads
        As for `spectrogram`.
    period : float
        The period in bases (at least 2).
    bin : int, optional
        Bases an interval spans (default: the step); 1 for a value per base.
    summary : {"mean", "max", "sample"}
        ``max``: a bin holds its windows' largest value; otherwise their mean.
    step : int, optional
        The default bin (half the window, at least 1).

    Returns
    -------
    numpy.ndarray
        A structured array with fields ``chrom`` (str, the record's name),
        ``start`` and ``end`` (int64, 0-based half-open, in the record's
        coordinates also for a region) and ``value`` (float32).

    Examples
    --------
    >>> import dna_spectrogram as ds
    >>> t = ds.track(sequence="ATGGCCGAA" * 200, window=96, bin=1)
    >>> t["start"][0], t["end"][-1], t.dtype["value"]
    (48, 1753, dtype('float32'))
    """
    computed = _compute(source, window, sequence=sequence, method=method, order=order, record=record, region=region,
                        rows=256, columns=1000, summary=summary, step=step, taper=taper, threads=threads,
                        analyse=False)
    return _track_array(computed.record(), *computed.track(float(period), _engine_int("bin", bin, least=1)))


def records(path: PathLike) -> List[Tuple[str, int]]:
    """List the records of a sequence file.

    Parameters
    ----------
    path : str or os.PathLike
        A FASTA file, plain or gzip-compressed. Where an index (``.fai``,
        and ``.gzi`` for a bgzip-compressed file) lies beside it and matches
        it, the records are read from the index; otherwise the file is read
        once.

    Returns
    -------
    list of (str, int)
        Each record's name (the first word of its header) and its length in
        positions, in file order.

    Raises
    ------
    FileNotFoundError
        If the file does not exist.
    OSError
        If it cannot be read (a directory, a damaged compressed file).
    ValueError
        If the path holds a NUL character.
    KeyboardInterrupt
        When interrupted (Ctrl-C) while the file is read.

    Examples
    --------
    >>> import dna_spectrogram as ds
    >>> ds.records("examples/phiX174.fa")  # doctest: +SKIP
    [('phix', 5386)]
    """
    return _engine.records(_text_argument("path", os.fspath(path)))
