#include "analysis/combination.hpp"

#include <algorithm>

#include "base/parallel.hpp"
#include "analysis/sampling.hpp"

namespace dnaspec {

CombinationPlan combination_plan(const Run& run, int spectrum_rows) {
    CombinationPlan plan;
    plan.spectrum_rows = spectrum_rows;
    plan.row_source = plot_sources(spectrum_rows, run.frequency_points);
    const SampledSources columns = sample_sources(plot_sources(run.sequence_length(), run.display_columns));
    plan.slot_position = columns.sources;
    // Plot columns read their positions in increasing order, and only the
    // last ones can read none, so each slot's columns form one run.
    plan.first_column.assign(plan.slot_position.size() + 1, 0);
    int column = 0;
    for (std::size_t s = 0; s < plan.slot_position.size(); ++s) {
        plan.first_column[s] = column;
        while (column < run.display_columns &&
               columns.slot_of_plot[static_cast<std::size_t>(column)] == static_cast<int>(s))
            ++column;
    }
    plan.first_column.back() = column;
    return plan;
}

void combine_slots(const CombinationPlan& plan, int first_slot, int count, std::span<const float> spectra,
                   EvaluationMode mode, CombinedMatrix& matrix, CombinationScratch& scratch) {
    const auto rows = static_cast<std::size_t>(plan.spectrum_rows);
    const auto columns = static_cast<std::size_t>(matrix.columns);
    scratch.points.clear();
    scratch.cells.clear();
    for (int s = 0; s < count; ++s) {
        const std::span<const float> block = spectra.subspan(static_cast<std::size_t>(s) * 4 * rows, 4 * rows);
        const auto column = static_cast<std::size_t>(plan.first_column[static_cast<std::size_t>(first_slot + s)]);
        for (std::size_t f = 0; f < plan.row_source.size(); ++f) {
            const int o = plan.row_source[f];
            if (o == no_source) continue;
            const auto at = static_cast<std::size_t>(o);
            const FourSpectra x{block[at], block[rows + at], block[2 * rows + at], block[3 * rows + at]};
            const std::size_t cell = f * columns + column;
            if (mode == EvaluationMode::reference) {
                matrix.values[cell] = static_cast<float>(combined_value_by_svdcmp(x[0], x[1], x[2], x[3]));
                continue;
            }
            // All-zero spectra give exactly +0, the value of a zero matrix, which the cell already holds.
            if (x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) continue;
            scratch.points.push_back(x);
            scratch.cells.push_back(cell);
        }
    }
    scratch.values.resize(scratch.points.size());
    combined_spectrum_values(scratch.points, scratch.values);
    for (std::size_t i = 0; i < scratch.cells.size(); ++i)
        matrix.values[scratch.cells[i]] = static_cast<float>(scratch.values[i]);
    // A slot shown by several neighbouring columns gives each the same value.
    for (int s = 0; s < count; ++s) {
        const auto slot = static_cast<std::size_t>(first_slot + s);
        const auto first = static_cast<std::size_t>(plan.first_column[slot]);
        const auto end = static_cast<std::size_t>(plan.first_column[slot + 1]);
        if (end - first < 2) continue;
        for (std::size_t f = 0; f < plan.row_source.size(); ++f) {
            float* row = matrix.values.data() + f * columns;
            std::fill(row + first + 1, row + end, row[first]);
        }
    }
}

void find_extremes(CombinedMatrix& matrix, unsigned threads) {
    struct Extremes {
        float min_value = CombinedMatrix{}.min_value;
        float max_value = CombinedMatrix{}.max_value;
    };
    std::vector<Extremes> blocks(thread_count(threads));
    const auto columns = static_cast<std::size_t>(matrix.columns);
    parallel_for(matrix.rows, threads, [&](long long begin, long long end, unsigned block) {
        Extremes e;
        for (const float value :
             std::span<const float>(matrix.values)
                 .subspan(static_cast<std::size_t>(begin) * columns, static_cast<std::size_t>(end - begin) * columns)) {
            if (value < e.min_value) e.min_value = value;
            if (value > e.max_value) e.max_value = value;
        }
        blocks[block] = e;
    });
    for (const Extremes& e : blocks) {
        if (e.min_value < matrix.min_value) matrix.min_value = e.min_value;
        if (e.max_value > matrix.max_value) matrix.max_value = e.max_value;
    }
}

}  // namespace dnaspec
