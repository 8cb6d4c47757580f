#pragma once
// The Fourier driver: each base's indicator over the window, tapered by a
// raised cosine, made mean-free, zero-padded and transformed; the magnitudes
// of the lower half of the spectrum are the spectrum rows.

#include <span>
#include <vector>

#include "analysis/analysis.hpp"
#include "base/run.hpp"

namespace dnaspec {

// The transform length: the smallest power of two that holds both twice the
// frequency rows and the whole window (at least 2). Throws the
// memory-allocation failure when it exceeds 2^30 points.
int fourier_size(int frequency_points, int window_length);

// The taper weight of every window offset l = -half_window .. half_window - 1,
// at index l + half_window, in single precision.
std::vector<float> taper_weights(int window_length);

// Fills re (at least the window length, zeros beyond it) with the tapered,
// mean-free indicator of base k over the window at position j; taper holds
// taper_weights(window_length).
void fill_fourier_window(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                         std::span<const float> taper, std::span<float> re);

// The combined values of run's picture; throws RunFailure on failure.
Analysis run_ft_analysis(const Run& run, const Evaluation& evaluation = {});

}  // namespace dnaspec
