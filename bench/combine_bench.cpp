// The cost of combining four base spectra into one plot value, through the
// whole decomposition, through the singular values alone, and through the
// lanes: the ones the processor is given, and each width on its own.
// Built against earlier trees too (bench/combine_compare.sh), so what it
// names beyond combined_spectrum_values is taken only where it is declared.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/svd.hpp"
#include "analysis/svd_lanes.hpp"

namespace {

std::vector<std::array<double, 4>> spectra(std::size_t count) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<float> value(0.0f, 40.0f);
    std::vector<std::array<double, 4>> points(count);
    for (auto& x : points)
        for (double& v : x) v = value(random);
    return points;
}

void BM_FullDecomposition(benchmark::State& state) {
    const auto points = spectra(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& x = points[i++ % points.size()];
        dnaspec::SvdMatrix a{};
        dnaspec::SvdMatrix v{};
        dnaspec::SvdVector w{};
        dnaspec::SvdVector e{};
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c) a[r][c] = x[c - 1] * x[r - 1];
        dnaspec::svdcmp(a, 4, 4, w, v, e);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_FullDecomposition);

void BM_CombinedValue(benchmark::State& state) {
    const auto points = spectra(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& x = points[i++ % points.size()];
        benchmark::DoNotOptimize(dnaspec::combined_spectrum_value(x[0], x[1], x[2], x[3]));
    }
}
BENCHMARK(BM_CombinedValue);

// The batch of 4096 seeded points through `combine`, with the points a second as the rate.
template <class Combine>
void time_batch(benchmark::State& state, Combine combine) {
    const auto spectra_of_points = spectra(4096);
    const std::vector<dnaspec::FourSpectra> points(spectra_of_points.begin(), spectra_of_points.end());
    std::vector<double> values(points.size());
    for (auto _ : state) {
        combine(points, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(points.size()));
}

// The batch through the widest lanes the processor has.
void BM_CombinedValuesBatch(benchmark::State& state) {
    time_batch(state, [](const auto& points, auto& values) { dnaspec::combined_spectrum_values(points, values); });
}
BENCHMARK(BM_CombinedValuesBatch);

#if defined(SPECTROGRAM_AVX2_LANES)
void BM_CombinedValuesAvx2Lanes(benchmark::State& state) {
    if (!dnaspec::lanes_supported()) return state.SkipWithError("this processor has no AVX2");
    time_batch(state, [](const auto& points, auto& values) { dnaspec::combined_values_in_lanes(points, values); });
}
BENCHMARK(BM_CombinedValuesAvx2Lanes);
#endif

#if defined(SPECTROGRAM_AVX512_LANES)
void BM_CombinedValuesAvx512Lanes(benchmark::State& state) {
    if (dnaspec::widest_lanes() != dnaspec::LaneWidth::avx512) return state.SkipWithError("this processor has no AVX-512");
    time_batch(state,
               [](const auto& points, auto& values) { dnaspec::combined_values_in_avx512_lanes(points, values); });
}
BENCHMARK(BM_CombinedValuesAvx512Lanes);
#endif

// The combination as a run does it: 16 windows of 4 x 256 spectrum rows,
// every row a plot row, through combine_windows, the points a second as the rate.
void BM_CombineWindows(benchmark::State& state) {
    constexpr int windows = 16;
    constexpr int rows = 256;
    const auto points = spectra(windows * rows);
    std::vector<float> block(4 * static_cast<std::size_t>(windows * rows));
    for (int w = 0; w < windows; ++w)
        for (int k = 0; k < 4; ++k)
            for (int o = 0; o < rows; ++o)
                block[static_cast<std::size_t>((w * 4 + k) * rows + o)] =
                    static_cast<float>(points[static_cast<std::size_t>(w * rows + o)][static_cast<std::size_t>(k)]);
    std::vector<int> row_source(rows);
    for (int o = 0; o < rows; ++o) row_source[static_cast<std::size_t>(o)] = o;
    std::vector<float> values(static_cast<std::size_t>(windows * rows));
    dnaspec::CombinationScratch scratch;
    for (auto _ : state) {
        dnaspec::combine_windows(row_source, rows, windows, block, dnaspec::EvaluationMode::sampled, values, scratch);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * windows * rows);
}
BENCHMARK(BM_CombineWindows);

}  // namespace

BENCHMARK_MAIN();
