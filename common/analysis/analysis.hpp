#pragma once
// The sliding-window loop both drivers share. The sampled evaluation computes
// the spectra of only the window positions the plot columns show, each once,
// spread over threads a few positions at a time; the reference evaluation
// computes every position in order on one thread. Either way each position's
// spectra are combined into the matrix as soon as they exist.

#include <algorithm>
#include <span>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/combined_matrix.hpp"
#include "base/parallel.hpp"
#include "base/run.hpp"
#include "analysis/sampling.hpp"

namespace dnaspec {

// The window at position j covers positions j - half_window .. j + half_window - 1
// (half_window = window_length / 2); calls mark(i) with i = 0 .. 2 half_window - 1
// for each of them that holds base k, and returns their count. Positions
// outside the sequence count as positions without the base.
// The frequency of every plot row (its spectrum row's, through frequency;
// a row that reads none gets the axis's value there) and the position the
// axis gives every plot column (seq_offset plus the window position it
// shows, or would show were the record long enough).
template <class Frequency>
MatrixAxes matrix_axes(const Run& run, const CombinationPlan& plan, Frequency frequency) {
    MatrixAxes axes;
    const int rows = run.frequency_points;
    for (int f = 0; f < rows; ++f) {
        const int o = plan.row_source[static_cast<std::size_t>(f)];
        axes.row_frequency.push_back(o == no_source ? 0.5 * f / (rows - 1) : frequency(o));
    }
    const std::vector<long long> positions = plot_positions(run.sequence_length(), run.display_columns);
    for (const long long position : positions) axes.column_position.push_back(run.seq_offset + position);
    axes.end_position = static_cast<long long>(run.seq_offset) + run.sequence_length();
    return axes;
}

template <class Mark>
int mark_window_matches(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                        Mark mark) {
    const int half = half_window(window_length);
    const auto length = static_cast<long long>(sequence.size());
    int count = 0;
    for (int l = -half; l < half; ++l) {
        const long long p = static_cast<long long>(j) + l;
        if (p < 0 || p >= length || sequence[static_cast<std::size_t>(p)] != k) continue;
        mark(l + half);
        ++count;
    }
    return count;
}

// What a driver gives: the combined value of every plot point, and what its
// rows and columns stand for.
struct Analysis {
    CombinedMatrix matrix;
    MatrixAxes axes;
};

// make_estimator() gives one estimator per thread; estimator(j, spectra)
// fills spectra (4 x spectrum_rows values) with the spectra of the window at
// index j of run.sequence, base code k's at [(k - 1) spectrum_rows], each
// value already rounded to single precision. frequency(o) is spectrum row o's
// frequency in cycles per base. The matrix has frequency_points rows and
// display_columns columns.
template <class MakeEstimator, class Frequency>
Analysis run_sliding_window_analysis(const Run& run, const Evaluation& evaluation, int spectrum_rows,
                                     MakeEstimator make_estimator, Frequency frequency) {
    const CombinationPlan plan = combination_plan(run, spectrum_rows);
    Analysis analysis{{}, matrix_axes(run, plan, frequency)};
    CombinedMatrix& matrix = analysis.matrix;
    matrix.rows = run.frequency_points;
    matrix.columns = run.display_columns;
    matrix.values.assign(static_cast<std::size_t>(matrix.rows) * static_cast<std::size_t>(matrix.columns), 0.0f);
    const auto block = 4 * static_cast<std::size_t>(spectrum_rows);
    const auto window_index = [&](int position) { return static_cast<int>(run.first_position) + position; };
    const auto slots = static_cast<long long>(plan.slot_position.size());

    if (evaluation.mode == EvaluationMode::reference) {
        auto estimator = make_estimator();
        std::vector<float> spectra(block);
        CombinationScratch scratch;
        long long slot = 0;
        for (int j = 0; j < run.sequence_length(); ++j) {
            estimator(window_index(j), std::span<float>(spectra));
            if (slot < slots && plan.slot_position[static_cast<std::size_t>(slot)] == j) {
                combine_slots(plan, static_cast<int>(slot), 1, spectra, evaluation.mode, matrix, scratch);
                ++slot;
            }
        }
        find_extremes(matrix, 1);
        return analysis;
    }

    parallel_for(slots, evaluation.threads, [&](long long begin, long long end, unsigned) {
        auto estimator = make_estimator();
        // A few positions at a time: their points go through the combination
        // together, and the matrix rows receive runs of neighbouring columns.
        constexpr long long chunk = 16;
        std::vector<float> spectra(static_cast<std::size_t>(chunk) * block);
        CombinationScratch scratch;
        for (long long first = begin; first < end; first += chunk) {
            const long long count = std::min(chunk, end - first);
            for (long long s = 0; s < count; ++s)
                estimator(window_index(plan.slot_position[static_cast<std::size_t>(first + s)]),
                          std::span<float>(spectra).subspan(static_cast<std::size_t>(s) * block, block));
            combine_slots(plan, static_cast<int>(first), static_cast<int>(count), spectra, evaluation.mode, matrix,
                          scratch);
        }
    });
    find_extremes(matrix, evaluation.threads);
    return analysis;
}

}  // namespace dnaspec
