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
// row_source[f] is no_source (a row that reads nothing). The reference mode
// sends every point through the whole decomposition.
void combine_windows(std::span<const int> row_source, int spectrum_rows, int count, std::span<const float> spectra,
                     EvaluationMode mode, std::span<float> values, CombinationScratch& scratch);

// Sets the matrix's extremes from its values, as the colour scale takes them;
// cells of no data (NaN) take no part. Over at most threads of pool.
void find_extremes(CombinedMatrix& matrix, ThreadPool& pool, unsigned threads);

}  // namespace dnaspec
