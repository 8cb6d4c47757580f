"""The Fourier spectrogram in plain NumPy: the same windows as ft_spectrogram's
mean summary (window positions a step apart, each column the mean of its
stretch's windows), the tapered indicator of each base less its mean, zero
padded, transformed, and the four power spectra summed. Not bit-exact (NumPy's
FFT and sums round differently); a yardstick of time and memory."""

import numpy as np


def fourier_size(rows, window):
    size = 2
    while size < max(2 * rows, window):
        size *= 2
    return size


def spectrogram(codes, window, rows=256, columns=1000, step=None, chunk=4096):
    """codes: uint8 array, 1..4 for A, C, G, T and 0 elsewhere."""
    n = codes.size
    step = step or max(1, window // 2)
    half = window // 2
    size = fourier_size(rows, window)
    l = np.arange(-half, half)
    taper = (0.54 + 0.46 * np.cos(l * (np.pi / window))).astype(np.float32)
    padded = np.concatenate([np.zeros(half, np.uint8), codes, np.zeros(half, np.uint8)])
    ratio = np.float32((n - 1) / (columns - 1))
    starts = np.floor(np.arange(columns) * ratio).astype(np.int64)
    ends = np.append(starts[1:], n)
    positions = np.concatenate([np.arange(s, max(s + 1, e), step) for s, e in zip(starts, ends)])
    owner = np.repeat(np.arange(columns), [len(range(s, max(s + 1, e), step)) for s, e in zip(starts, ends)])
    sums = np.zeros((columns, size // 2))
    counts = np.bincount(owner, minlength=columns)
    view = np.lib.stride_tricks.sliding_window_view(padded, 2 * half)
    for first in range(0, positions.size, chunk):
        at = positions[first:first + chunk]
        windows = view[at]  # window j covers j - half .. j + half - 1, shifted by the padding
        power = np.zeros((at.size, size // 2))
        for base in (1, 2, 3, 4):
            indicator = (windows == base)
            tapered = indicator * taper - (indicator.sum(axis=1, keepdims=True) / window)
            spectrum = np.fft.rfft(tapered, n=size)[:, : size // 2]
            power += spectrum.real ** 2 + spectrum.imag ** 2
        np.add.at(sums, owner[first:first + chunk], power)
    return (sums / counts[:, None]).T[:rows].astype(np.float32)


def scipy_spectrogram(codes, window, rows=256, columns=1000):
    """A common scientific library's spectrogram of each base's indicator,
    summed over the four bases, with segments a half window apart."""
    from scipy import signal

    size = fourier_size(rows, window)
    total = None
    for base in (1, 2, 3, 4):
        _, _, power = signal.spectrogram((codes == base).astype(np.float32), window="hamming", nperseg=window,
                                         noverlap=window // 2, nfft=size, detrend="constant", mode="psd")
        total = power if total is None else total + power
    return total
