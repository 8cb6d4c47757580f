// The cost of combining four base spectra into one plot value, through the
// whole decomposition, through the singular values alone, and through the
// singular values of four points at a time.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/svd.hpp"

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

// Per point, the whole batch going through the lanes four points at a time
// where the processor has them.
void BM_CombinedValuesBatch(benchmark::State& state) {
    const auto spectra_of_points = spectra(4096);
    const std::vector<dnaspec::FourSpectra> points(spectra_of_points.begin(), spectra_of_points.end());
    std::vector<double> values(points.size());
    for (auto _ : state) {
        dnaspec::combined_spectrum_values(points, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(points.size()));
}
BENCHMARK(BM_CombinedValuesBatch);

}  // namespace

BENCHMARK_MAIN();
