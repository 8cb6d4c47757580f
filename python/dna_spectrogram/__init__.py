"""DNA spectrograms as NumPy arrays.

The four bases' power spectra, window by window along a DNA sequence,
combined per point: the numbers behind the pictures of ``ft_spectrogram``
(a Fourier transform of each tapered window) and ``ar_spectrogram`` (a Burg
autoregressive model of each window), computed by the same engine.
"""

from __future__ import annotations

import os
from typing import List, Tuple, Union

from . import _engine

__all__ = ["records", "__version__"]

__version__: str = _engine.version

PathLike = Union[str, "os.PathLike[str]"]


def records(path: PathLike) -> List[Tuple[str, int]]:
    """List the records of a sequence file.

    Parameters
    ----------
    path : str or os.PathLike
        A FASTA file, plain or gzip-compressed. Where an index (``.fai``,
        and ``.gzi`` for a bgzip-compressed file) lies beside it, the records
        are read from the index; otherwise the file is read once.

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

    Examples
    --------
    >>> import dna_spectrogram as ds
    >>> ds.records("examples/phiX174.fa")  # doctest: +SKIP
    [('phix', 5386)]
    """
    return _engine.records(os.fspath(path))
