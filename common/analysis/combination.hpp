#pragma once
// The combination stage: the four base spectra of every plot point become one
// value, the largest singular value of their outer product, stored in the
// CombinedMatrix as soon as a window position's spectra are computed, so a
// run never holds more than a few positions' spectra at a time.

#include <span>
#include <vector>

#include "analysis/combined_matrix.hpp"
#include "base/run.hpp"
#include "analysis/svd.hpp"

namespace dnaspec {

// Which spectra the picture reads: plot row f shows spectrum row
// row_source[f] (or nothing: no_source), and the computed window positions
// ("slots", in increasing order) are slot_position[s], shown by plot columns
// first_column[s] .. first_column[s + 1] - 1. Plot columns at and beyond
// first_column.back() show nothing. Cells that show nothing hold 0.
struct CombinationPlan {
    int spectrum_rows = 0;
    std::vector<int> row_source;
    std::vector<int> slot_position;
    std::vector<int> first_column;  // slot_position.size() + 1 entries
};

// The plan of run for a driver whose spectra have spectrum_rows rows.
CombinationPlan combination_plan(const Run& run, int spectrum_rows);

// Scratch space of one thread's combination.
struct CombinationScratch {
    std::vector<FourSpectra> points;
    std::vector<std::size_t> cells;
    std::vector<double> values;
};

// Combines the spectra of slots first_slot .. first_slot + count - 1 into their
// matrix columns. spectra holds count blocks of 4 x spectrum_rows floats (base
// code k's spectrum at [(k - 1) spectrum_rows] of each block). The reference
// mode sends every point through the whole decomposition. Different threads
// may combine different slots into one matrix at the same time.
void combine_slots(const CombinationPlan& plan, int first_slot, int count, std::span<const float> spectra,
                   EvaluationMode mode, CombinedMatrix& matrix, CombinationScratch& scratch);

// Sets the matrix's extremes from its values, as the colour scale takes them.
void find_extremes(CombinedMatrix& matrix, unsigned threads);

}  // namespace dnaspec
