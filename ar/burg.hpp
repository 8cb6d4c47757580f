#pragma once
// Burg's (maximum-entropy) fit of an autoregressive model to one window, and
// the model's power spectrum from 0 up to just below half a cycle per base.
// The double arrays are addressed from position 1 (position 0 exists and is
// unused, but for forward_errors[0] when count is 1); spectrum starts at 0.

#include <cstdint>
#include <span>
#include <vector>

namespace dnaspec {

// Fits x[t] = d[1]·x[t−1] + ... + d[order]·x[t−order] + e[t] to data[1..count],
// writing d to coefficients[1..order] and the mean square of e to
// residual_power. Expects count >= 1. order <= 0 writes no coefficient; orders
// of count or more are valid (the reflection coefficients from count on are 0).
// Elements needed: data count + 1, backward_errors max(count, 2), forward_errors
// count, coefficients and saved_coefficients order + 1. The work arrays
// (backward, forward, saved) are scratch; their contents on entry do not matter.
void burg_coefficients(int count, int order, double& residual_power, std::span<const double> data,
                       std::span<double> coefficients, std::span<double> backward_errors,
                       std::span<double> forward_errors, std::span<double> saved_coefficients);

// cos(k·θ) and sin(k·θ) of frequency point i (θ = i·π/points) and term k at
// [i·order + k − 1], made once per run so that the spectrum of each window
// needs no trigonometric call. The values are bit-identical to direct calls.
struct ArTrigTable {
    int order = 0;
    int points = 0;
    std::vector<double> cosines;
    std::vector<double> sines;
};

inline constexpr std::int64_t ar_trig_table_max_entries = std::int64_t{1} << 24;

// The table for one order and number of points (points >= 1). When
// points × max(order, 0) exceeds ar_trig_table_max_entries it returns an empty
// table (order and points 0) instead, and ar_power_spectrum given that table
// evaluates cos and sin directly.
ArTrigTable make_ar_trig_table(int order, int points);

// Fits the model as burg_coefficients does, lending it spectrum as
// saved_coefficients, then writes spectrum[i] = residual_power /
// |1 − Σ d[k]·e^(ik·θ)|² at θ = i·π/points for i = 0..points−1 (0 where the
// divisor is 0). Expects count >= 1 and points >= 1; spectrum needs
// max(order + 1, points) elements, the other arrays as for burg_coefficients.
// A table made for this order and points is read instead of calling cos and
// sin, with the same result to the bit; any other table is ignored.
void ar_power_spectrum(int count, int order, int points, std::span<const double> data, std::span<double> coefficients,
                       std::span<double> spectrum, std::span<double> backward_errors, std::span<double> forward_errors,
                       double& residual_power, const ArTrigTable* table = nullptr);

}  // namespace dnaspec
