#pragma once
// Four forward transforms of one size side by side, one in each lane of a
// vector: the four bases' windows of one position. Each butterfly is
// fft_radix2's, with the table's twiddle factors, so each transform comes out
// bit-for-bit as fft_radix2 gives it. AVX2 code: call it only where
// lanes_supported().

#include <span>

#include "base/lanes.hpp"
#include "ft/fft.hpp"

#if defined(SPECTROGRAM_AVX2_LANES)
namespace dnaspec {

// fft_real_window_forward of four windows: windows holds 4 x window floats,
// sample t of window b at [4 t + b]; re and im receive 4 x size floats,
// element t of transform b at [4 t + b], fft_radix2's values at t < size/2.
SPECTROGRAM_LANES_TARGET void fft_four_real_windows(const FftTable& table, std::span<const float> windows,
                                                    std::span<float> re, std::span<float> im);

// magnitudes[b rows + o] = sqrt(re^2 + im^2) of element o of transform b, in
// double precision and rounded to single, for o < rows.
SPECTROGRAM_LANES_TARGET void four_magnitudes(std::span<const float> re, std::span<const float> im, std::size_t rows,
                                              std::span<float> magnitudes);

}  // namespace dnaspec
#endif
