#pragma once
// The sliding-window loop both drivers share: spectra of the four bases at
// window positions, stored in a SpectrumCube, then the picture. The sampled
// evaluation computes only the positions and keeps only the rows the picture
// reads, spread over threads; the full one computes every position on one
// thread, and the two give the same image to the byte.

#include <algorithm>
#include <span>
#include <vector>

#include "common/dense_array.hpp"
#include "common/geometry.hpp"
#include "common/parallel.hpp"
#include "common/run.hpp"
#include "common/run_failure.hpp"
#include "common/sampling.hpp"
#include "common/spectrogram.hpp"

namespace dnaspec {

// The window at position j covers positions j - half_window .. j + half_window - 1
// (half_window = window_length / 2); calls mark(i) with i = 0 .. 2 half_window - 1
// for each of them that holds base k, and returns their count. Positions
// outside the sequence count as positions without the base.
template <class Mark>
int mark_window_matches(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                        Mark mark) {
    const int half = window_length / 2;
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

// make_estimator() gives one estimator per thread; estimator(j, spectra)
// fills spectra (4 x spectrum_rows values) with the spectra of the window at
// position j, base code k's at [(k - 1) spectrum_rows], each value already
// rounded to single precision.
template <class MakeEstimator>
void run_sliding_window_analysis(const Run& run, const Evaluation& evaluation, int spectrum_rows,
                                 MakeEstimator make_estimator) {
    const int length = run.sequence_length();
    // A picture too large to draw fails before any spectrum is computed.
    plot_geometry(run.frequency_points, run.display_columns, length, run.seq_offset);
    const std::vector<int> rows = plot_sources(spectrum_rows, run.frequency_points);
    const std::vector<int> positions = plot_sources(length, run.display_columns);
    SpectrumCube cube;
    PlotSampling sampling;

    if (evaluation.full) {
        cube = alloc_cube<float>(5, std::max(spectrum_rows, run.frequency_points),
                                 std::max(run.display_columns, length));
        if (!cube) fail_memory();
        auto estimator = make_estimator();
        std::vector<float> spectra(4 * static_cast<std::size_t>(spectrum_rows));
        for (int j = 0; j < length; ++j) {
            estimator(j, std::span<float>(spectra));
            for (int k = 1; k <= 4; ++k)
                for (int o = 0; o < spectrum_rows; ++o)
                    cube[k][o][j] = spectra[static_cast<std::size_t>((k - 1) * spectrum_rows + o)];
        }
        sampling = {rows, positions};
    } else {
        const SampledSources columns = sample_sources(positions);
        cube = alloc_cube<float>(5, run.frequency_points, run.display_columns);
        if (!cube) fail_memory();
        const auto slots = static_cast<long long>(columns.sources.size());
        parallel_for(slots, evaluation.threads, [&](long long begin, long long end, unsigned) {
            auto estimator = make_estimator();
            // A few positions at a time, so that each cube row receives a run
            // of neighbouring columns rather than one column at a time.
            constexpr long long chunk = 16;
            const auto rows_per_base = static_cast<std::size_t>(spectrum_rows);
            std::vector<float> spectra(static_cast<std::size_t>(chunk) * 4 * rows_per_base);
            for (long long first = begin; first < end; first += chunk) {
                const long long count = std::min(chunk, end - first);
                for (long long s = 0; s < count; ++s)
                    estimator(columns.sources[static_cast<std::size_t>(first + s)],
                              std::span<float>(spectra).subspan(static_cast<std::size_t>(s) * 4 * rows_per_base,
                                                                4 * rows_per_base));
                for (int k = 1; k <= 4; ++k)
                    for (int f = 0; f < run.frequency_points; ++f) {
                        const int o = rows[static_cast<std::size_t>(f)];
                        if (o == no_source) continue;
                        for (long long s = 0; s < count; ++s)
                            cube[k][f][first + s] =
                                spectra[(static_cast<std::size_t>(s) * 4 + static_cast<std::size_t>(k) - 1) * rows_per_base +
                                        static_cast<std::size_t>(o)];
                    }
            }
        });
        std::vector<int> row_of_plot(rows.size());
        for (std::size_t f = 0; f < rows.size(); ++f) row_of_plot[f] = rows[f] == no_source ? no_source : static_cast<int>(f);
        sampling = {std::move(row_of_plot), columns.slot_of_plot};
    }
    render_spectrogram(run, cube, sampling, evaluation);
}

}  // namespace dnaspec
