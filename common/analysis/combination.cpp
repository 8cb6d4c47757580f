/*
 * In sampled mode, points whose value is fixed at zero or settled by the sum of squares are
 * written at once; the rest are gathered in the scratch vectors, decomposed as one batch and
 * written back by cell index. In reference mode each point that has a source row is decomposed on
 * the spot and the batch stays empty. The extremes are taken in a separate pass over the filled
 * matrix, chunk by chunk and then merged.
 */
#include "analysis/combination.hpp"

#include <algorithm>

#include "analysis/sampling.hpp"
#include "analysis/svd_lanes.hpp"

namespace dnaspec {

void combined_spectrum_values(std::span<const FourSpectra> points, std::span<double> values) {
    switch (widest_lanes()) {
#if defined(SPECTROGRAM_AVX512_LANES)
        case LaneWidth::avx512: combined_values_in_avx512_lanes(points, values); return;
#endif
#if defined(SPECTROGRAM_AVX2_LANES)
        case LaneWidth::avx2: combined_values_in_lanes(points, values); return;
#endif
        default: break;
    }
    for (std::size_t next = 0; next < points.size(); ++next) {
        const FourSpectra& x = points[next];
        values[next] = combined_spectrum_value(x[0], x[1], x[2], x[3]);
    }
}

void combine_windows(std::span<const int> row_source, int spectrum_rows, int count, std::span<const float> spectra,
                     EvaluationMode mode, std::span<float> values, CombinationScratch& scratch) {
    const auto rows = static_cast<std::size_t>(spectrum_rows);
    const std::size_t plot_rows = row_source.size();
    scratch.points.clear();
    scratch.cells.clear();
    for (int w = 0; w < count; ++w) {
        const std::span<const float> block = spectra.subspan(static_cast<std::size_t>(w) * 4 * rows, 4 * rows);
        for (std::size_t f = 0; f < plot_rows; ++f) {
            const std::size_t cell = static_cast<std::size_t>(w) * plot_rows + f;
            values[cell] = 0.0f;
            const int o = row_source[f];
            if (o == no_source) continue;
            const auto at = static_cast<std::size_t>(o);
            const FourSpectra x{block[at], block[rows + at], block[2 * rows + at], block[3 * rows + at]};
            if (mode == EvaluationMode::reference) {
                values[cell] = static_cast<float>(combined_value_by_svdcmp(x[0], x[1], x[2], x[3]));
                continue;
            }
            // All-zero spectra give exactly +0, the value of a zero matrix, which the cell already holds.
            if (x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) continue;
            // Spectra 1, 1, 1, 1 give the sum 4 and a reach of 2^-30; both ends round to 4.0f, so
            // the sum is stored. A sum close to the midpoint of two neighbouring floats has ends
            // that round apart and joins the batch.
            if (const SettledValue sum = settled_combined_value(x); sum.settled) {
                values[cell] = sum.value;
                continue;
            }
            // Both vectors grow together: entry i of the batch belongs to cell cells[i], which the
            // write-back below relies on.
            scratch.points.push_back(x);
            scratch.cells.push_back(cell);
        }
    }
    scratch.values.resize(scratch.points.size());
    combined_spectrum_values(scratch.points, scratch.values);
    for (std::size_t i = 0; i < scratch.cells.size(); ++i)
        values[scratch.cells[i]] = static_cast<float>(scratch.values[i]);
}

void find_extremes(CombinedMatrix& matrix, ThreadPool& pool, unsigned threads) {
    struct Extremes {
        float min_value = CombinedMatrix{}.min_value;
        float max_value = CombinedMatrix{}.max_value;
    };
    const auto columns = static_cast<std::size_t>(matrix.columns);
    // Chunks of rows of about a million values, each chunk's extremes apart.
    const long long chunk_rows = std::max<long long>(1, (1LL << 20) / std::max<long long>(1, matrix.columns));
    std::vector<Extremes> chunks(static_cast<std::size_t>((matrix.rows + chunk_rows - 1) / chunk_rows));
    for_chunks(
        pool, matrix.rows, chunk_rows,
        [&](long long begin, long long end, unsigned) {
            Extremes e;
            for (const float value : std::span<const float>(matrix.values)
                                         .subspan(static_cast<std::size_t>(begin) * columns,
                                                  static_cast<std::size_t>(end - begin) * columns)) {
                if (value < e.min_value) e.min_value = value;
                if (value > e.max_value) e.max_value = value;
            }
            // Each chunk writes a slot of its own, so no lock is needed; the index relies on begin
            // being a multiple of chunk_rows.
            chunks[static_cast<std::size_t>(begin / chunk_rows)] = e;
        },
        threads);
    // The merge only widens the extremes the matrix already holds, so the starting values matter.
    for (const Extremes& e : chunks) {
        if (e.min_value < matrix.min_value) matrix.min_value = e.min_value;
        if (e.max_value > matrix.max_value) matrix.max_value = e.max_value;
    }
}

}  // namespace dnaspec
