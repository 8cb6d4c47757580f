/*
 * Checks how a window of a nucleotide sequence becomes input for spectral analysis, and how
 * transform size and prediction order are bounded. A window marks with 1 the positions holding one
 * base, and subtracts the marks' mean; the Fourier variant multiplies the marks by taper weights
 * first, while the autoregressive one leaves them unweighted. Small helpers prefill a buffer with
 * 99 and run the fill, so a slot left unwritten shows up. Expected values are worked by hand,
 * except where the four-base fill is compared with the single-base one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <ostream>
#include <vector>

#include "ar/ar_analysis.hpp"
#include "base/run_failure.hpp"
#include "ft/ft_analysis.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

const std::vector<NucleotideCode> acaa = {1, 2, 1, 1};

std::vector<float> fourier_window(const std::vector<NucleotideCode>& sequence, int j, NucleotideCode k, int window) {
    // Sixteen slots exceed the short windows used here, so the tests also see what happens behind
    // the window; a window passed in must fit in 16.
    std::vector<float> re(16, 99.0f);
    fill_fourier_window(sequence, j, k, window, Taper::raised_cosine, taper_weights(window), re);
    return re;
}

// The window spans positions 0 to 3, whose marks 1, 0, 1, 1 have mean 0.75. The mean is taken
// before weighting: slot 0 is 0.54 - 0.75 = -0.21, and slot 3 is 0.865269 - 0.75.
TEST(FourierWindow, AcaaAtPositionTwo) {
    const std::vector<float> re = fourier_window(acaa, 2, 1, 4);
    EXPECT_NEAR(re[0], -0.21f, 5e-7);
    EXPECT_EQ(re[1], -0.75f);
    EXPECT_EQ(re[2], 0.25f);
    EXPECT_NEAR(re[3], 0.115269f, 5e-7);
    // Slots past the window must be overwritten with zero, not left at 99.
    for (std::size_t i = 4; i < re.size(); ++i) EXPECT_EQ(re[i], 0.0f) << i;
}

// Positions -2 to 1 are covered. The two before the start count as no match but still count in the
// divisor, so the mean is 1/4.
TEST(FourierWindow, AcaaAtPositionZeroCountsOutsidePositionsAsAbsent) {
    EXPECT_EQ(fourier_window(acaa, 0, 1, 4),
              (std::vector<float>{-0.25f, -0.25f, 0.75f, -0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FourierWindow, OddWindowLastElementIsMinusTheMean) {
    const std::vector<NucleotideCode> all_a(10, 1);
    const std::vector<float> re = fourier_window(all_a, 5, 1, 5);
    EXPECT_EQ(re[4], -0.8f);        // four matches in positions 3 .. 6, mean 4/5
    // Written as a subtraction because 1.0f - 0.8f rounds to a different float than 0.2f, and the
    // comparison is exact.
    EXPECT_EQ(re[2], 1.0f - 0.8f);  // position 5 itself: weight 1 less the mean
}

TEST(FourierWindow, AbsentBaseGivesZeros) {
    const std::vector<float> re = fourier_window(acaa, 2, 4, 4);
    for (const float v : re) EXPECT_EQ(v, 0.0f);
}

// Half of such a window, rounded down, is not positive, so no position is covered and the whole
// buffer must be zeroed.
TEST(FourierWindow, WindowsBelowTwoHoldNoSample) {
    for (const int window : {1, 0, -6}) {
        const std::vector<float> re = fourier_window(acaa, 1, 2, window);
        for (const float v : re) EXPECT_EQ(v, 0.0f) << window;
    }
}

// The four bases' windows in one pass are each base's own window to the bit,
// under every taper, for odd and even lengths, at the ends of the sequence
// and beyond them, with positions that hold no base among the bases.
TEST(FourFourierWindows, AreEachBasesOwnWindowUnderEveryTaper) {
    std::mt19937 rng(12);
    std::vector<NucleotideCode> sequence(300);
    for (NucleotideCode& code : sequence) code = static_cast<NucleotideCode>(rng() % 6 == 0 ? 0 : 1 + rng() % 4);
    // At position 130, windows up to 31 lie wholly inside this run, while 64 spans 98 to 161 and
    // reaches past both ends.
    for (std::size_t p = 100; p < 160; ++p) sequence[p] = 3;  // a run of one base: its window is all weights
    for (const Taper taper : {Taper::raised_cosine, Taper::hann, Taper::none})
        for (const int window : {1, 2, 3, 4, 5, 8, 31, 64, 127, 128, 129, 400}) {
            const std::vector<float> weights = taper_weights(window, taper);
            for (const int j : {0, 1, 7, 64, 130, 150, 250, 298, 299, 320}) {
                // NaN prefill exposes a slot that only one of the two fills writes.
                std::vector<float> four(4 * static_cast<std::size_t>(window), std::nanf(""));
                fill_four_fourier_windows(sequence, j, window, taper, weights, four);
                for (NucleotideCode k = 1; k <= 4; ++k) {
                    std::vector<float> one(static_cast<std::size_t>(window), std::nanf(""));
                    fill_fourier_window(sequence, j, k, window, taper, weights, one);
                    // The four bases are interleaved by sample: sample t of base k sits at 4 * t +
                    // k - 1, so sample 2 of base 3 is slot 10. Comparing bits also tells -0.0 from
                    // 0.0, which float equality would not.
                    for (std::size_t t = 0; t < one.size(); ++t)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(four[4 * t + k - 1]), std::bit_cast<std::uint32_t>(one[t]))
                            << "taper " << static_cast<int>(taper) << ", window " << window << ", position " << j
                            << ", base " << int{k} << ", sample " << t;
                }
            }
        }
}

// The peak of 1 sits at index window / 2, and the weights are symmetric about it: index 1 equals
// index 7, with no second 0.54 at the end.
TEST(TaperWeights, RaisedCosineOfLengthEight) {
    const std::vector<float> expected = {0.54f, 0.716034f, 0.865269f, 0.964985f, 1.0f, 0.964985f, 0.865269f, 0.716034f};
    const std::vector<float> weights = taper_weights(8);
    ASSERT_EQ(weights.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(weights[i], expected[i], 5e-7) << i;
    EXPECT_EQ(weights[4], 1.0f);
}

struct SizeCase {
    int frequency_points, window, expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "R " << c.frequency_points << ", window " << c.window << ", expected " << c.expected;
}

class FourierSize : public ::testing::TestWithParam<SizeCase> {};

// The size must be at least twice the rows and at least the window: 256 rows fit 512 exactly, 257
// need 514 and so get 1024, and 1000 rows with window 2048 get 2048. A negative window adds no
// demand.
TEST_P(FourierSize, SmallestPowerOfTwoHoldingRowsAndWindow) {
    EXPECT_EQ(fourier_size(GetParam().frequency_points, GetParam().window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FourierSize,
                         ::testing::Values(SizeCase{256, 128, 512}, SizeCase{257, 128, 1024}, SizeCase{300, 128, 1024},
                                           SizeCase{512, 128, 1024}, SizeCase{513, 128, 2048},
                                           SizeCase{1000, 2048, 2048}, SizeCase{256, 513, 1024},
                                           SizeCase{256, 1100, 2048}, SizeCase{256, -5, 512}),
                         [](const ::testing::TestParamInfo<SizeCase>& test_info) {
                             // GoogleTest requires unique names of letters, digits and
                             // underscores, so the minus sign of -5 cannot appear as it stands.
                             return "rows" + testing::number_name(test_info.param.frequency_points) + "_window" +
                                    testing::number_name(test_info.param.window);
                         });

TEST(FourierSize, TransformsBeyondTwoToThe30AreAllocationFailures) {
    EXPECT_THROW(fourier_size(INT_MAX, 128), RunFailure);
    EXPECT_THROW(fourier_size(256, INT_MAX), RunFailure);
    // The limit itself is still allowed; it is the largest power of two a 32-bit int holds.
    EXPECT_EQ(fourier_size(256, 1 << 30), 1 << 30);
}

std::vector<double> ar_window(const std::vector<NucleotideCode>& sequence, int j, NucleotideCode k, int window) {
    // Samples occupy indices 1 to window. The extra slot at either end must keep its 99, which
    // shows that the fill stays within that range.
    std::vector<double> data(static_cast<std::size_t>(window) + 2, 99.0);
    fill_ar_window(sequence, j, k, window, data);
    return data;
}

TEST(ArWindow, AcaaWindows) {
    EXPECT_EQ(ar_window(acaa, 2, 1, 4), (std::vector<double>{99.0, 0.25, -0.75, 0.25, 0.25, 99.0}));
    EXPECT_EQ(ar_window(acaa, 0, 1, 4), (std::vector<double>{99.0, -0.25, -0.25, 0.75, -0.25, 99.0}));
}

// Only 2 * (5 / 2) = 4 positions are looked at, yet the divisor is 5; the fifth sample, at index
// 5, has no position and is 0 - 0.8.
TEST(ArWindow, OddWindowLastValueIsMinusTheMean) {
    const std::vector<NucleotideCode> all_a(10, 1);
    const std::vector<double> data = ar_window(all_a, 5, 1, 5);
    EXPECT_EQ(data[5], -0.8);
    EXPECT_EQ(data[1], 1.0 - 0.8);
}

// With every position matching, the mean is 1 and each sample is 1 - 1; with none matching, it is
// 0 - 0. Both are exact, so no tolerance is needed.
TEST(ArWindow, FullOrEmptyEvenWindowIsZero) {
    const std::vector<NucleotideCode> all_g(20, 3);
    for (const NucleotideCode k : {NucleotideCode{3}, NucleotideCode{1}}) {
        const std::vector<double> data = ar_window(all_g, 10, k, 6);
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(data[static_cast<std::size_t>(i)], 0.0);
    }
}

// The order is held between 0 and window - 1, so a window of 1 leaves only order 0.
TEST(EffectivePredictionOrder, ClampsToWhatTheWindowCanFit) {
    EXPECT_EQ(effective_prediction_order(10, 128), 10);
    EXPECT_EQ(effective_prediction_order(127, 128), 127);
    EXPECT_EQ(effective_prediction_order(128, 128), 127);
    EXPECT_EQ(effective_prediction_order(INT_MAX, 128), 127);
    EXPECT_EQ(effective_prediction_order(0, 128), 0);
    EXPECT_EQ(effective_prediction_order(-3, 128), 0);
    EXPECT_EQ(effective_prediction_order(5, 1), 0);
}

}  // namespace
}  // namespace dnaspec
