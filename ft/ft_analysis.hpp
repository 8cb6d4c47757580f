#pragma once
// The Fourier driver: each base's indicator over the window, tapered
// (run.taper) and made mean-free, zero-padded and transformed; the magnitudes
// of the lower half of the spectrum are the spectrum rows.

#include <span>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/track_bins.hpp"
#include "base/run.hpp"

namespace dnaspec {

// The transform length: the smallest power of two that holds both twice the
// frequency rows and the whole window (at least 2). Throws the
// memory-allocation failure when it exceeds 2^30 points.
int fourier_size(int frequency_points, int window_length);

// The weights of a taper, in single precision. raised_cosine: 0.54 + 0.46
// cos(l pi / window_length) for every window offset l = -half_window ..
// half_window - 1, at index l + half_window; hann: 0.5 - 0.5 cos(2 pi i /
// window_length) for i = 0 .. window_length - 1 (the periodic Hann window);
// none: no weights.
std::vector<float> taper_weights(int window_length, Taper taper = Taper::raised_cosine);

// Fills re (at least the window length, zeros beyond it) with base k's
// indicator over the window at position j, made mean-free and tapered:
// raised_cosine weights the indicator, then takes the untapered mean
// (count / window_length) off; hann takes the mean off, then weights; none
// takes the mean off alone. taper holds taper_weights(window_length, taper_kind).
void fill_fourier_window(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                         Taper taper_kind, std::span<const float> taper, std::span<float> re);

// fill_fourier_window of the four bases in one pass over the window: sample
// t of base code k at windows[4 t + k - 1] (4 x window_length floats), the
// same values to the bit.
void fill_four_fourier_windows(std::span<const NucleotideCode> sequence, int j, int window_length, Taper taper_kind,
                               std::span<const float> taper, std::span<float> windows);

// What the sliding-window loop needs of the Fourier program for run.
SlidingWindowDriver ft_driver(const Run& run, const Evaluation& evaluation);

// The period track's windows of run: each window's tapered, mean-free
// transform at exactly 1/period (analysis/period_strength.hpp).
PeriodDriver ft_period_driver(const Run& run, double period);

// The combined values of run's picture; throws RunFailure on failure.
Analysis run_ft_analysis(const Run& run, const Evaluation& evaluation = {});

}  // namespace dnaspec
