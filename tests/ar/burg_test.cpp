/*
 * Tests the fitting of an autoregressive model by Burg's method and the power spectrum evaluated
 * from it. A workspace carries the data in and the coefficients, residual power and spectrum out,
 * through one helper that only fits and another that fits and evaluates. Results are held against
 * hand-worked cases, an independent evaluation of the model and a slower, direct form of the
 * method. The remaining tests cover the optional table of cosines and sines, which may not alter a
 * single bit of the result. Data and coefficients are addressed from 1, so element 0 of each is
 * only padding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ar/burg.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

// Work arrays sized exactly to the estimator's contract, so that a read or
// write beyond it is an overrun the address sanitizer reports.
struct Workspace {
    std::vector<double> data, coefficients, backward, forward, spectrum;
    // A mean square cannot be negative, so −1 shows that no fit has stored a result.
    double residual_power = -1;

    // An order below 0 is sized like order 0. The spectrum gets at least order + 1 elements even
    // when fewer points are asked for: order 5 with 4 points gives 6. The backward array has at
    // least two elements, also for a single value.
    Workspace(const std::vector<double>& x, int order, int points)
        : data(x.size() + 1),
          coefficients(static_cast<std::size_t>(std::max(order, 0) + 1)),
          backward(std::max<std::size_t>(x.size(), 2)),
          forward(x.size()),
          spectrum(static_cast<std::size_t>(std::max(std::max(order, 0) + 1, points))) {
        // Shifts the values by one, so x[0] becomes data[1].
        std::copy(x.begin(), x.end(), data.begin() + 1);
    }
    int count() const { return static_cast<int>(data.size()) - 1; }
};

Workspace fitted(const std::vector<double>& x, int order) {
    Workspace w(x, order, 0);
    // Scratch space for the fit alone, as long as the coefficient array; the spectrum call takes
    // no such argument.
    std::vector<double> saved(static_cast<std::size_t>(std::max(order, 0) + 1));
    burg_coefficients(w.count(), order, w.residual_power, w.data, w.coefficients, w.backward, w.forward, saved);
    return w;
}

// The grid has points steps from θ = 0 up to, but not including, π. Without a table the terms are
// evaluated directly.
Workspace spectrum_of(const std::vector<double>& x, int order, int points, const ArTrigTable* table = nullptr) {
    Workspace w(x, order, points);
    ar_power_spectrum(w.count(), order, points, w.data, w.coefficients, w.spectrum, w.backward, w.forward,
                      w.residual_power, table);
    return w;
}

// residual / |1 − Σ d[k]·e^(ikθ)|² at θ = π·i/points, evaluated independently.
double model_power(const Workspace& w, int order, int i, int points) {
    const double theta = std::numbers::pi * i / points;
    std::complex<double> a = 1.0;
    // Starts from a = 1 and subtracts each term, so order 0 leaves the divisor at 1 and the power
    // equals the residual. The caller must avoid a model whose divisor is 0, since nothing here
    // guards the division.
    for (int k = 1; k <= order; ++k) a -= w.coefficients[k] * std::polar(1.0, k * theta);
    return w.residual_power / std::norm(a);
}

struct FitCase {
    std::string name;
    std::vector<double> x;
    int order;
    std::vector<double> coefficients;  // d[1..order]
    double residual_power;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class BurgFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(BurgFit, CoefficientsAndResidualPower) {
    const FitCase& c = GetParam();
    const Workspace w = fitted(c.x, c.order);
    // The expected list starts at 0 while the fitted coefficients start at 1, hence k − 1. The
    // tolerance matches expected values written to seven decimals.
    for (int k = 1; k <= c.order; ++k) EXPECT_NEAR(w.coefficients[k], c.coefficients[k - 1], 5e-8) << "d[" << k << "]";
    EXPECT_NEAR(w.residual_power, c.residual_power, 5e-8);
}

// The spectrum is the fitted model's: independent evaluation at θ = π·i/points.
TEST_P(BurgFit, SpectrumIsTheModelsPowerOnTheGrid) {
    const FitCase& c = GetParam();
    // Four points are fewer than the order + 1 entries of the order 5 case, and 7 gives a grid
    // that does not contain π/2.
    for (const int points : {4, 7, 256}) {
        const Workspace w = spectrum_of(c.x, c.order, points);
        for (int i = 0; i < points; ++i) {
            const double expected = model_power(w, c.order, i, points);
            // The tolerance is relative above 1 and absolute below it, because a spectral peak
            // such as 207.5 carries a proportionally larger rounding error.
            EXPECT_NEAR(w.spectrum[i], expected, 1e-12 * std::max(1.0, expected)) << "points " << points << ", i " << i;
        }
    }
}

// Exact equality is intended: both entry points must run the same arithmetic, not merely reach
// similar values.
TEST_P(BurgFit, SpectrumCallFitsTheSameModel) {
    const FitCase& c = GetParam();
    const Workspace direct = fitted(c.x, c.order);
    const Workspace w = spectrum_of(c.x, c.order, 16);
    EXPECT_EQ(w.residual_power, direct.residual_power);
    for (int k = 1; k <= c.order; ++k) EXPECT_EQ(w.coefficients[k], direct.coefficients[k]) << "d[" << k << "]";
}

// First reflection coefficient of the ramp 1, 2, 3, 4: twice the sum of neighbour products, 2·(2 +
// 6 + 12) = 40, over the sum of their squares, 5 + 13 + 25 = 43. The mean square 30/4 = 7.5 is
// then reduced by the factor 1 − d1².
const double d1 = 40.0 / 43.0;

INSTANTIATE_TEST_SUITE_P(
    Cases, BurgFit,
    ::testing::Values(FitCase{"ramp_order1", {1, 2, 3, 4}, 1, {d1}, 7.5 * (1 - d1 * d1)},
                      FitCase{"ramp_order2", {1, 2, 3, 4}, 2, {1.8034076, -0.9386632}, 0.1201012},
                      FitCase{"order_above_count", {1, -1, 2}, 5, {-0.6461538, 0.2461538, 0, 0, 0}, 0.4984615},
                      FitCase{"all_zero", {0, 0, 0, 0, 0, 0}, 3, {0, 0, 0}, 0},
                      FitCase{"single_value_order1", {-1.5}, 1, {0}, 2.25},
                      FitCase{"single_value_order3", {-1.5}, 3, {0, 0, 0}, 2.25},
                      FitCase{"order0_mean_square", {1, 1, -1, -1, 0}, 0, {}, 0.8}),
    [](const ::testing::TestParamInfo<FitCase>& test_info) { return test_info.param.name; });

// At θ = 0 the divisor is (1 − 40/43)² = (3/43)², which lifts 1.0100054 to 207.5. At i = 2 the
// term is at a right angle to 1, so the divisor is 1 + (40/43)² and the power 0.5414613.
TEST(ArPowerSpectrum, RampOrderOneAtFourPoints) {
    const Workspace w = spectrum_of({1, 2, 3, 4}, 1, 4);
    EXPECT_EQ(w.coefficients[1], 40.0 / 43.0);
    EXPECT_NEAR(w.residual_power, 1.0100054, 5e-8);
    const double expected[4] = {207.5, 1.8370912, 0.5414613, 0.3175239};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w.spectrum[i], expected[i], 5e-7) << "i = " << i;
}

// Every error is 0, so the reflection coefficient would be 0/0; it must come out as 0 and leave a
// divisor of 1.
TEST(ArPowerSpectrum, ZeroDataGivesZeroSpectrum) {
    const Workspace w = spectrum_of(std::vector<double>(8, 0.0), 4, 32);
    EXPECT_EQ(w.residual_power, 0.0);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(w.coefficients[k], 0.0) << "d[" << k << "]";
    for (int i = 0; i < 32; ++i) EXPECT_EQ(w.spectrum[i], 0.0) << "i = " << i;
}

// Constant data fit d[1] = 1 exactly with no residual; at θ = 0 the divisor
// 1 − d[1] is exactly 0, and that point must read 0 rather than 0/0.
TEST(ArPowerSpectrum, ZeroDivisorGivesZero) {
    const Workspace w = spectrum_of({0.5, 0.5, 0.5, 0.5}, 2, 8);
    // These must hold exactly and end the test if they fail, since otherwise the divisor at θ = 0
    // is not 0 and the loop below would not exercise that case.
    ASSERT_EQ(w.coefficients[1], 1.0);
    ASSERT_EQ(w.coefficients[2], 0.0);
    ASSERT_EQ(w.residual_power, 0.0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w.spectrum[i], 0.0) << "i = " << i;
}

class NoCoefficients : public ::testing::TestWithParam<int> {};

// An order of 0 or below fits nothing: the coefficients are left alone and
// every point carries the mean square of the data, 4/5.
TEST_P(NoCoefficients, SpectrumIsTheMeanSquare) {
    const int order = GetParam();
    Workspace w({1, 1, -1, -1, 0}, order, 256);
    // Replaces the zeros with marks, one element longer than order 0 needs, so that any write to
    // the coefficients is seen.
    w.coefficients.assign(2, 99.0);
    ar_power_spectrum(w.count(), order, 256, w.data, w.coefficients, w.spectrum, w.backward, w.forward,
                      w.residual_power);
    EXPECT_EQ(w.residual_power, 0.8);
    EXPECT_EQ(w.coefficients, (std::vector<double>{99.0, 99.0}));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(w.spectrum[i], 0.8) << "i = " << i;
}

INSTANTIATE_TEST_SUITE_P(Orders, NoCoefficients, ::testing::Values(0, -1, -7),
                         [](const ::testing::TestParamInfo<int>& test_info) {
                             return "order" + testing::number_name(test_info.param);
                         });

// The generator is passed by reference so that successive calls draw different windows from one
// fixed seed.
std::vector<double> random_window(std::mt19937_64& rng, int count) {
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<double> x(static_cast<std::size_t>(count));
    for (double& v : x) v = value(rng);
    return x;
}

// Burg's method written out by filtering: the errors of order m − 1 are formed
// from the data and the current coefficients at every step, with no running
// error arrays. x is addressed from 0 here.
std::vector<double> burg_by_filtering(const std::vector<double>& x, int order, double& power) {
    const int n = static_cast<int>(x.size());
    std::vector<double> a(static_cast<std::size_t>(order + 1), 0.0);
    power = 0;
    for (const double v : x) power += v * v;
    power /= n;
    for (int m = 1; m <= order; ++m) {
        double num = 0, den = 0;
        // Once m reaches n there are no pairs left, den stays 0 and kappa becomes 0, which leaves
        // the model and its power unchanged.
        for (int t = m; t < n; ++t) {
            double forward = x[t], backward = x[t - m];
            for (int k = 1; k < m; ++k) {
                forward -= a[k] * x[t - k];
                backward -= a[k] * x[t - m + k];
            }
            num += forward * backward;
            den += forward * forward + backward * backward;
        }
        const double kappa = den != 0 ? 2 * num / den : 0;
        // The update reads coefficients from both ends, so it needs the old values: at m = 3, a[2]
        // depends on the previous a[1], which the loop has already overwritten.
        const std::vector<double> previous = a;
        for (int k = 1; k < m; ++k) a[k] = previous[k] - kappa * previous[m - k];
        a[m] = kappa;
        power *= 1 - kappa * kappa;
    }
    return a;
}

TEST(BurgCoefficients, AgreesWithBurgByFiltering) {
    std::mt19937_64 rng(5);
    // Orders up to 12 with counts from 2 also draw orders beyond the data.
    std::uniform_int_distribution<int> count_of(2, 50), order_of(1, 12);
    for (int trial = 0; trial < 200; ++trial) {
        const int count = count_of(rng);
        const int order = order_of(rng);
        const std::vector<double> x = random_window(rng, count);
        double power = 0;
        const std::vector<double> expected = burg_by_filtering(x, order, power);
        const Workspace w = fitted(x, order);
        // The two forms round differently, so they agree closely but not to the bit.
        ASSERT_NEAR(w.residual_power, power, 1e-12) << "count " << count << ", order " << order;
        for (int k = 1; k <= order; ++k)
            ASSERT_NEAR(w.coefficients[k], expected[k], 1e-10)
                << "count " << count << ", order " << order << ", d[" << k << "]";
    }
}

class OrderBeyondCount : public ::testing::TestWithParam<int> {};

// Orders from count on add zero reflection coefficients: the model is the one
// of order count − 1, to the bit, padded with zeros.
TEST_P(OrderBeyondCount, HigherCoefficientsAreZero) {
    const int count = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(count));
    const std::vector<double> x = random_window(rng, count);
    // With count values the last step that still has a pair is count − 1. A count of 1 gives order
    // 0, so the first loop is empty and d[1] to d[5] must be 0.
    const int full = count - 1;
    const Workspace base = fitted(x, full);
    const Workspace high = fitted(x, count + 4);
    EXPECT_EQ(high.residual_power, base.residual_power);
    for (int k = 1; k <= full; ++k) EXPECT_EQ(high.coefficients[k], base.coefficients[k]) << k;
    for (int k = count; k <= count + 4; ++k) EXPECT_EQ(high.coefficients[k], 0.0) << k;
}

INSTANTIATE_TEST_SUITE_P(Counts, OrderBeyondCount, ::testing::Values(1, 2, 3, 6, 11),
                         ::testing::PrintToStringParamName());

// A long record of x[t] = 1.6·x[t−1] − 0.9·x[t−2] + e[t], e uniform on [−1, 1]
// (power 1/3): the fit recovers the generating model and finds nothing more.
TEST(BurgCoefficients, RecoversAKnownSecondOrderModel) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<double> x(40000);
    double x1 = 0, x2 = 0;
    for (double& v : x) {
        v = 1.6 * x1 - 0.9 * x2 + noise(rng);
        // The older value must be shifted before x1 is replaced, or both would hold v.
        x2 = x1;
        x1 = v;
    }
    // Fitting order 4 to a second-order process leaves d[3] and d[4] with nothing to explain. The
    // tolerances allow for sampling error, whose scale for this record length is 1/√40000 = 0.005.
    const Workspace w = fitted(x, 4);
    EXPECT_NEAR(w.coefficients[1], 1.6, 0.03);
    EXPECT_NEAR(w.coefficients[2], -0.9, 0.03);
    EXPECT_NEAR(w.coefficients[3], 0.0, 0.03);
    EXPECT_NEAR(w.coefficients[4], 0.0, 0.03);
    EXPECT_NEAR(w.residual_power, 1.0 / 3.0, 0.01);
}

// Each grid point has a row of order entries, with term k at i·order + k − 1. For i = 2 and k = 3
// that is element 8, holding the angle 3π/2.
TEST(ArTrigTable, HoldsCosineAndSineOfEveryTerm) {
    const ArTrigTable table = make_ar_trig_table(3, 4);
    ASSERT_EQ(table.order, 3);
    ASSERT_EQ(table.points, 4);
    ASSERT_EQ(table.cosines.size(), 12u);
    ASSERT_EQ(table.sines.size(), 12u);
    for (int i = 0; i < 4; ++i)
        for (int k = 1; k <= 3; ++k) {
            const double a = k * std::numbers::pi * i / 4;
            EXPECT_NEAR(table.cosines[i * 3 + k - 1], std::cos(a), 1e-15) << i << "," << k;
            EXPECT_NEAR(table.sines[i * 3 + k - 1], std::sin(a), 1e-15) << i << "," << k;
        }
}

struct Oversize {
    int order, points;
};

void PrintTo(const Oversize& c, std::ostream* os) { *os << "order " << c.order << ", points " << c.points; }

class ArTrigTableLimit : public ::testing::TestWithParam<Oversize> {};

// A refused size yields the same order and points of 0 as an empty table, so a spectrum call can
// be handed the result and still evaluate directly.
TEST_P(ArTrigTableLimit, OversizeTableIsEmpty) {
    const auto [order, points] = GetParam();
    const ArTrigTable table = make_ar_trig_table(order, points);
    EXPECT_EQ(table.order, 0);
    EXPECT_EQ(table.points, 0);
    EXPECT_TRUE(table.cosines.empty());
    EXPECT_TRUE(table.sines.empty());
}

// The two larger products also catch a size computed in 32 bits: 2^20 · 2^20 would wrap to 0 and
// 2147483647² to 1, and both would look small enough.
INSTANTIATE_TEST_SUITE_P(Sizes, ArTrigTableLimit,
                         ::testing::Values(Oversize{4097, 4096},  // one row past the limit
                                           Oversize{1 << 20, 1 << 20}, Oversize{2147483647, 2147483647}),
                         [](const ::testing::TestParamInfo<Oversize>& test_info) {
                             return "order" + testing::number_name(test_info.param.order) + "_points" +
                                    testing::number_name(test_info.param.points);
                         });

// Stricter than comparing with ==, which treats 0.0 and −0.0 as equal, and it accepts identical
// NaN patterns, which == would reject.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The table must change nothing but the speed: random windows, orders (also
// beyond the window) and grids, compared to the bit with direct evaluation.
TEST(ArTrigTable, SpectrumIsBitIdenticalToDirectEvaluation) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> count_of(1, 40), order_of(0, 60), points_of(1, 300);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = count_of(rng);
        const int order = order_of(rng);
        const int points = points_of(rng);
        const std::vector<double> x = random_window(rng, count);
        const ArTrigTable table = make_ar_trig_table(order, points);
        const Workspace direct = spectrum_of(x, order, points);
        const Workspace tabled = spectrum_of(x, order, points, &table);
        // Compares the whole array, including entries past points when order + 1 is larger: order
        // 60 with one point compares 61 elements.
        ASSERT_TRUE(same_bits(tabled.spectrum, direct.spectrum))
            << "count " << count << ", order " << order << ", points " << points;
        ASSERT_TRUE(same_bits(tabled.coefficients, direct.coefficients));
    }
}

// A table for another order or grid, or the empty one, is not read; (10, 32)
// has as many entries as (5, 64), so only its order and points tell it apart.
TEST(ArTrigTable, MismatchedTableIsIgnored) {
    std::mt19937_64 rng(3);
    const std::vector<double> x = random_window(rng, 20);
    const Workspace direct = spectrum_of(x, 5, 64);
    // The tables hold 256, 315, 320 and 0 entries against the 320 that order 5 with 64 points
    // needs, so a check on the entry count alone would accept the third one and read wrong angles.
    for (const ArTrigTable& table :
         {make_ar_trig_table(4, 64), make_ar_trig_table(5, 63), make_ar_trig_table(10, 32), ArTrigTable{}}) {
        const Workspace w = spectrum_of(x, 5, 64, &table);
        EXPECT_TRUE(same_bits(w.spectrum, direct.spectrum))
            << "table order " << table.order << ", points " << table.points;
    }
}

}  // namespace
}  // namespace dnaspec
