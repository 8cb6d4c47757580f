// The long differential run of the settled combination: hundreds of millions
// of points of every kind (combination_points.hpp) through every way of
// decomposing a batch this processor runs, each settled value compared bit
// for bit with the decomposition's rounding. Too long for the suite, which
// runs the same comparison on a few million points; ctest runs it under the
// label "long" (ctest --preset long).
//   combination_long_run [POINTS] [THREADS]
// POINTS defaults to 400 million a path, THREADS to 4. Prints, for each
// kind, the points, how many the sum settles and how many the decomposition
// still takes, how many would round apart from their sum, and the largest
// distance seen between the decomposition and the sum; exits 1 on any
// settled value that is not the decomposition's.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/run_failure.hpp"
#include "combination_points.hpp"

namespace {

using dnaspec::FourSpectra;
namespace t = dnaspec::testing;

struct Tally {
    unsigned long long points = 0;
    unsigned long long settled = 0;
    unsigned long long apart = 0;  // sum and decomposition round to different floats
    unsigned long long wrong = 0;  // settled, and not the decomposition's bits
    unsigned long long failed_batches = 0;
    double largest_units = 0.0;

    void add(const Tally& o) {
        points += o.points;
        settled += o.settled;
        apart += o.apart;
        wrong += o.wrong;
        failed_batches += o.failed_batches;
        largest_units = std::max(largest_units, o.largest_units);
    }
};

constexpr std::size_t batch = 1 << 16;

Tally run_batch(const t::CombinationPath& path, t::PointKind kind, unsigned long long seed) {
    std::mt19937_64 rng(seed);
    std::vector<FourSpectra> points(batch);
    for (FourSpectra& x : points) x = t::point_of_kind(rng, kind);
    std::vector<double> decomposed(batch);
    Tally tally;
    try {
        path.combine(points, decomposed);
    } catch (const dnaspec::RunFailure&) {
        tally.failed_batches = 1;
        return tally;
    }
    for (std::size_t i = 0; i < batch; ++i) {
        const FourSpectra& x = points[i];
        const dnaspec::SettledValue sum = dnaspec::settled_combined_value(x);
        const float decomposition = static_cast<float>(decomposed[i]);
        const float rounded_sum = static_cast<float>(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3]);
        ++tally.points;
        if (std::bit_cast<std::uint32_t>(rounded_sum) != std::bit_cast<std::uint32_t>(decomposition)) ++tally.apart;
        if (sum.settled) {
            ++tally.settled;
            if (std::bit_cast<std::uint32_t>(sum.value) != std::bit_cast<std::uint32_t>(decomposition)) {
                ++tally.wrong;
                std::fprintf(stderr, "%s: %a %a %a %a settled at %a, decomposition %a\n", path.name, x[0], x[1],
                             x[2], x[3], static_cast<double>(sum.value), decomposed[i]);
            }
        }
        tally.largest_units = std::max(tally.largest_units, t::units_apart(x, decomposed[i]));
    }
    return tally;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long long points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 400'000'000ULL;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 4U;
    const unsigned long long batches = (points + batch - 1) / batch;
    bool clean = true;
    for (const t::CombinationPath& path : t::combination_paths(true)) {
        if (!t::runnable(path)) {
            std::printf("%s: not run, this processor has no such lanes\n", path.name);
            continue;
        }
        std::array<Tally, t::point_kinds> kinds{};
        std::mutex lock;
        std::atomic<unsigned long long> next{0};
        std::vector<std::thread> workers;
        for (unsigned w = 0; w < std::max(threads, 1U); ++w)
            workers.emplace_back([&] {
                for (unsigned long long b; (b = next++) < batches;) {
                    const auto kind = static_cast<t::PointKind>(b % t::point_kinds);
                    const Tally tally = run_batch(path, kind, 0x5eed0000ULL + b);
                    const std::lock_guard<std::mutex> hold(lock);
                    kinds[static_cast<std::size_t>(kind)].add(tally);
                }
            });
        for (std::thread& worker : workers) worker.join();
        Tally all;
        std::printf("%s\n%-14s %12s %12s %12s %10s %8s %6s %9s\n", path.name, "kind", "points", "settled",
                    "decomposed", "apart", "wrong", "failed", "units");
        for (int k = 0; k < t::point_kinds; ++k) {
            const Tally& x = kinds[static_cast<std::size_t>(k)];
            std::printf("%-14s %12llu %12llu %12llu %10llu %8llu %6llu %9.2f\n",
                        t::kind_name(static_cast<t::PointKind>(k)), x.points, x.settled, x.points - x.settled,
                        x.apart, x.wrong, x.failed_batches, x.largest_units);
            all.add(x);
        }
        std::printf("%-14s %12llu %12llu %12llu %10llu %8llu %6llu %9.2f\n\n", "all", all.points, all.settled,
                    all.points - all.settled, all.apart, all.wrong, all.failed_batches, all.largest_units);
        if (all.wrong != 0 || all.failed_batches != 0) clean = false;
    }
    return clean ? 0 : 1;
}
