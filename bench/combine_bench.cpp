// The cost of combining four base spectra into one plot value, through the
// whole decomposition and through the singular values alone.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "common/svd.hpp"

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



}  // namespace

BENCHMARK_MAIN();
