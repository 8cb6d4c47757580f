#pragma once
// The combination stage: the four base spectra of every plot point become one
// value, the largest singular value of their outer product, computed for a
// few windows at a time as soon as their spectra exist, so a run never holds
// more than a few windows' spectra at a time.

#include <span>
#include <vector>

#include "analysis/combined_matrix.hpp"
#include "analysis/svd.hpp"
#include "base/run.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {

// The decomposition's value for x x^T differs from the sum of squares in
// double by less than 2^-37 of the sum, whatever sweeps it takes
// (docs/combination-bound.md; at most 14.1 units of the last place seen). Where
// every value within this wider margin of the sum rounds to the same float,
// that float is the decomposition's, and the sum alone settles the value.
inline constexpr double combination_margin = 0x1p-32;

// The sums the bound covers: those of four spectra that are floats, from the
// square of the smallest subnormal float to four times the square of the
// largest. Zero, infinity and NaN lie outside and go to the decomposition.
inline constexpr double smallest_settled_sum = 0x1p-298;
inline constexpr double largest_settled_sum = 0x1p+258;

struct SettledValue {
    bool settled = false;  // false: only the decomposition gives the value
    float value = 0.0f;    // where settled, the combined value rounded to single precision
};

// x1^2 + x2^2 + x3^2 + x4^2 in double, and whether its rounding to single
// precision is the decomposition's.
inline SettledValue settled_combined_value(const FourSpectra& x) {
    const double sum = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    const double reach = sum * combination_margin;  // exact: a power of two times a normal double
    const bool in_range = sum >= smallest_settled_sum && sum <= largest_settled_sum;
    return {in_range && static_cast<float>(sum - reach) == static_cast<float>(sum + reach), static_cast<float>(sum)};
}

// combined_spectrum_value (svd.hpp) of every point into values (the same
// size), many points at a time in vector lanes where the processor has them
// (svd_lanes.hpp); the same bits either way.
void combined_spectrum_values(std::span<const FourSpectra> points, std::span<double> values);

// Scratch space of one thread's combination.
struct CombinationScratch {
    std::vector<FourSpectra> points;
    std::vector<std::size_t> cells;
    std::vector<double> values;
};

// The combined values of count windows: spectra holds count blocks of
// 4 x spectrum_rows floats (base code k's spectrum at [(k - 1) spectrum_rows]
// of each block); values receives count x row_source.size() floats, window w's
// value at plot row f at [w row_source.size() + f], the spectrum row
// row_source[f] combined and rounded to single precision, or 0 where
// row_source[f] is no_source (a row that reads nothing). The sampled mode
// stores the sum of squares where settled_combined_value settles it and
// decomposes the other points, in lanes; the reference mode sends every
// point through the whole decomposition.
void combine_windows(std::span<const int> row_source, int spectrum_rows, int count, std::span<const float> spectra,
                     EvaluationMode mode, std::span<float> values, CombinationScratch& scratch);

// Sets the matrix's extremes from its values, as the colour scale takes them;
// cells of no data (NaN) take no part. Over at most threads of pool.
void find_extremes(CombinedMatrix& matrix, ThreadPool& pool, unsigned threads);

}  // namespace dnaspec
