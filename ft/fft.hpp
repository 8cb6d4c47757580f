#pragma once
// In-place radix-2 transform of a complex sequence held as two float arrays.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dnaspec {

// Transforms re[t] + i·im[t] in place; element m of the result is frequency
// index m. re and im have the same size, a power of two (1, 2, 4, ...); other
// sizes are not checked and would address elements beyond the arrays.
// direction >= 0: forward, unscaled, X[m] = Σ x[t]·e^(−2πi·t·m/size).
// direction < 0: inverse, x[t] = (1/size)·Σ X[m]·e^(+2πi·t·m/size).
void fft_radix2(std::span<float> re, std::span<float> im, int direction);

// What every forward transform of one size shares: the twiddle factors of each
// stage, made by fft_radix2's own recurrence (so the same bits), and the
// bit-reversal permutation.
struct FftTable {
    std::vector<double> cosines;          // wr of butterfly k of the stage of half-span h at [h + k]
    std::vector<double> sines;            // wi, likewise
    std::vector<std::uint32_t> reversed;  // the bit-reversed index of each t < size
};

// size a power of two, at most 2^30.
FftTable fft_forward_table(std::size_t size);

// The forward transform of window zero-padded to the table's size (at least
// 2), as fft_radix2 gives it with the window and zeros in re and zeros in im,
// without the operations on exact zeros (fft_pruned_body.hpp says why each
// is skipped). re and im hold the table's size; every element is written,
// and elements 0 .. size/2 - 1 of both hold fft_radix2's values (a zero's
// sign aside, which no magnitude sees); the upper half is work space.
void fft_real_window_forward(const FftTable& table, std::span<const float> window, std::span<float> re,
                             std::span<float> im);

}  // namespace dnaspec
