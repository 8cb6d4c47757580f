#include <gtest/gtest.h>

#include "test_support.hpp"

#include <bit>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/combination.hpp"
#include "analysis/sampling.hpp"
#include "analysis/svd.hpp"
#include "base/run_failure.hpp"
#include "combination_points.hpp"

namespace dnaspec {
namespace {

using testing::CombinationPath;
using testing::PointKind;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

std::string describe(const FourSpectra& x) {
    char text[160];
    std::snprintf(text, sizeof text, "%a %a %a %a", x[0], x[1], x[2], x[3]);
    return text;
}

class SettledCombination : public ::testing::TestWithParam<CombinationPath> {};

// Wherever the sum settles a point, its float is the bits of the point's
// decomposition rounded to single precision, through every way of
// decomposing a batch; and the decomposition lies within the bound the
// margin was chosen far outside of.
void expect_settled_values_are_the_decompositions(const CombinationPath& path, PointKind kind, std::size_t count,
                                                  unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<FourSpectra> points(count);
    for (FourSpectra& x : points) x = testing::point_of_kind(rng, kind);
    std::vector<double> decomposed(points.size());
    path.combine(points, decomposed);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SettledValue sum = settled_combined_value(points[i]);
        if (sum.settled) {
            ASSERT_EQ(bits(sum.value), bits(static_cast<float>(decomposed[i])))
                << testing::kind_name(kind) << " point " << i << ": " << describe(points[i]);
        }
        ASSERT_LE(testing::units_apart(points[i], decomposed[i]), 0x1p16)
            << testing::kind_name(kind) << " point " << i << ": " << describe(points[i]);
    }
}

TEST_P(SettledCombination, EverySettledValueIsTheDecompositionsRounding) {
    const CombinationPath& path = GetParam();
    if (!testing::runnable(path)) GTEST_SKIP() << "this processor cannot run the " << path.name << " lanes";
    for (int kind = 0; kind < testing::point_kinds; ++kind) {
        expect_settled_values_are_the_decompositions(path, static_cast<PointKind>(kind), 200000, 100 + kind);
        if (HasFatalFailure()) return;
    }
}

// Points whose sums lie a few double units from a rounding boundary on
// purpose: among them are points whose sum and decomposition round to
// different floats (so a test without margin would fail here), and every one
// of those is left to the decomposition.
TEST_P(SettledCombination, SumsBesideARoundingBoundaryThatRoundApartAreNeverSettled) {
    const CombinationPath& path = GetParam();
    if (!testing::runnable(path)) GTEST_SKIP() << "this processor cannot run the " << path.name << " lanes";
    std::mt19937_64 rng(29);
    std::vector<FourSpectra> points(400000);
    for (FourSpectra& x : points) x = testing::point_of_kind(rng, PointKind::boundary);
    std::vector<double> decomposed(points.size());
    path.combine(points, decomposed);
    std::size_t apart = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FourSpectra& x = points[i];
        const float sum = static_cast<float>(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3]);
        const float decomposition = static_cast<float>(decomposed[i]);
        if (bits(sum) == bits(decomposition)) continue;
        ++apart;
        ASSERT_FALSE(settled_combined_value(x).settled) << "point " << i << ": " << describe(x);
    }
    EXPECT_GT(apart, 100u) << "the points do not reach the rounding boundaries closely enough to try the margin";
}

INSTANTIATE_TEST_SUITE_P(Paths, SettledCombination, ::testing::ValuesIn(testing::combination_paths(true)),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Which sums the margin settles, at the edges of its reach: a sum halfway
// between two floats or within the margin of it never, one well inside its
// rounding interval always; zero, infinity, NaN and sums outside the range
// of four float squares never.
TEST(SettledCombinedValue, SettlesOnlySumsWellInsideTheirRoundingInterval) {
    const double halfway = 1.0 + 0x1p-24;  // between 1 and 1 + 2^-23
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        FourSpectra x;
        bool settled;
    };
    const Case cases[] = {
        {"halfway, one letter", {1.0 + 0x1p-12, 0, 0, 0}, false},  // squared: 1 + 2^-11 + 2^-24
        {"halfway, built of two", {1.0, std::sqrt(0x1p-24), 0, 0}, false},
        {"just inside the margin below halfway", {std::sqrt(halfway * (1.0 - 0x1p-33)), 0, 0, 0}, false},
        {"well inside the interval", {1.0, 0x1p-13, 0, 0}, true},
        {"one", {1.0, 0, 0, 0}, true},
        {"the spectra 1 2 3 4", {1, 2, 3, 4}, true},
        {"all zero", {0, 0, 0, 0}, false},
        {"infinite", {inf, 1, 0, 0}, false},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 1, 0, 0}, false},
        {"below the square of the smallest float", {0x1p-160, 0, 0, 0}, false},
        {"the square of the smallest float", {std::numeric_limits<float>::denorm_min(), 0, 0, 0}, true},
        {"the largest floats", {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, true},
        {"above four squares of the largest float", {0x1p130, 0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(settled_combined_value(c.x).settled, c.settled) << c.name;
    // A settled sum past the largest float rounds to infinity, as the decomposition's value does.
    const SettledValue past = settled_combined_value({FLT_MAX, FLT_MAX, 0, 0});
    EXPECT_TRUE(std::isinf(past.value));
    EXPECT_TRUE(std::isinf(static_cast<float>(combined_value_by_svdcmp(FLT_MAX, FLT_MAX, 0, 0))));
}

// The windows' combination: boundary points beside ordinary ones in the
// spectra, the sampled mode (sums and lanes) against the reference mode
// (every point through the whole decomposition), bit for bit.
TEST(SettledCombination, WindowsCombineToTheReferenceBitsWithBoundaryPointsAmongThem) {
    std::mt19937_64 rng(8);
    constexpr int count = 16;
    constexpr int rows = 300;
    std::vector<float> spectra(count * 4 * rows);
    for (int w = 0; w < count; ++w)
        for (int o = 0; o < rows; ++o) {
            const FourSpectra x = testing::point_of_kind(rng, static_cast<PointKind>((w + o) % testing::point_kinds));
            for (int k = 0; k < 4; ++k) spectra[static_cast<std::size_t>((w * 4 + k) * rows + o)] = static_cast<float>(x[k]);
        }
    std::vector<int> row_source;
    for (int o = 0; o < rows; ++o) row_source.push_back(o);
    row_source.push_back(no_source);
    const std::size_t cells = count * row_source.size();
    std::vector<float> reference(cells, -1.0f);
    std::vector<float> sampled(cells, -1.0f);
    CombinationScratch scratch;
    combine_windows(row_source, rows, count, spectra, EvaluationMode::reference, reference, scratch);
    combine_windows(row_source, rows, count, spectra, EvaluationMode::sampled, sampled, scratch);
    for (std::size_t i = 0; i < cells; ++i) ASSERT_EQ(bits(sampled[i]), bits(reference[i])) << "cell " << i;
}

// A spectrum that is not finite is the decomposition's to fail on, as before.
TEST(SettledCombination, ANonFiniteSpectrumStillFailsTheWindows) {
    for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        std::vector<float> spectra(4 * 2, 1.0f);
        spectra[2 * 1 + 1] = bad;  // base 2, row 1
        const std::vector<int> row_source = {0, 1};
        std::vector<float> values(2);
        CombinationScratch scratch;
        try {
            combine_windows(row_source, 2, 1, spectra, EvaluationMode::sampled, values, scratch);
            ADD_FAILURE() << "no failure for " << bad;
        } catch (const RunFailure& failure) {
            EXPECT_EQ(dnaspec::testing::message_of(failure), "no convergence in 100 svdcmp iterations");
        }
    }
}

}  // namespace
}  // namespace dnaspec
