/*
 * Checks the radix-2 transform three ways: small inputs whose output is known to the last bit,
 * comparison with a direct double-precision sum, and a round trip. It then holds the transforms
 * that skip zero padding to the full one. The full transform goes through one by-value wrapper, so
 * the input stays at hand for the reference. The zero-skipping forms, one window at a time and
 * four interleaved, must match the lower half of the full result, and their magnitudes must match
 * bit for bit. Random tests seed their own generators with fixed values and share no state; the
 * four-lane parts run only where the build and the processor have AVX2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/lanes.hpp"
#include "ft/fft.hpp"
#include "ft/ft_analysis.hpp"
#if defined(SPECTROGRAM_AVX2_LANES)
#include "ft/fft_lanes.hpp"
#endif

namespace dnaspec {
namespace {

struct Signal {
    std::vector<float> re, im;
};

// The signal is taken by value because fft_radix2 overwrites its arrays in place. Callers can
// therefore pass the same input again, for another direction or for the reference sum.
Signal transformed(Signal s, int direction) {
    fft_radix2(s.re, s.im, direction);
    return s;
}

// Stricter than ==: +0 and -0 differ here, while NaNs with the same payload are equal. The size
// test must come first, since memcmp reads a.size() elements from both arrays.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FftRadix2, SizeOneIsUnchangedInBothDirections) {
    for (const int direction : {1, -1}) {
        // With one element there are no butterflies, and the inverse scale 1/n is 1, so even the
        // inverse must return the exact input.
        const Signal out = transformed({{2.5f}, {-1.25f}}, direction);
        EXPECT_EQ(out.re[0], 2.5f) << "direction " << direction;
        EXPECT_EQ(out.im[0], -1.25f) << "direction " << direction;
    }
}

TEST(FftRadix2, SizeTwoIsSumAndDifference) {
    const Signal out = transformed({{3, 5}, {0, 0}}, 1);
    EXPECT_EQ(out.re, (std::vector<float>{8, -2}));
    EXPECT_EQ(out.im, (std::vector<float>{0, 0}));
}

// The impulse at t = 1 meets the stage-2 twiddle cos(π/2) + i·(−1): the
// double cosine of π/2 is not 0, and its float rounding lands in elements 1
// and 3 exactly; the negative exponent gives −i at element 1.
TEST(FftRadix2, ImpulseAtOneCarriesTheRoundedCosineOfHalfPi) {
    const float eps = static_cast<float>(std::cos(4.0 * std::atan(1.0) / 2.0));
    // If the cosine rounded to zero, the expected values below could not show whether the
    // twiddle's real part was used at all, so the test stops here instead of passing emptily.
    ASSERT_NE(eps, 0.0f);
    const Signal out = transformed({{0, 1, 0, 0}, {0, 0, 0, 0}}, 1);
    // Vector comparison uses == on the elements, so the sign of a zero does not matter here, but
    // eps has to be exact.
    EXPECT_EQ(out.re, (std::vector<float>{1, eps, -1, -eps}));
    EXPECT_EQ(out.im, (std::vector<float>{0, -1, 0, 1}));
}

TEST(FftRadix2, RampOfEight) {
    const Signal out = transformed({{1, 2, 3, 4, 5, 6, 7, 8}, std::vector<float>(8, 0)}, 1);
    const double r2 = std::sqrt(2.0);
    // For x[t] = t + 1 the sum has the closed form X[m] = -4 + 4i·cot(πm/8) for m from 1 to 7. For
    // m = 1 the cotatangent is 1 + √2, giving 4 + 4√2; for m = 4 it is 0. Element 0 is the plain
    // sum, 36, made of small integers and so exact.
    const double im_expected[8] = {0, 4 + 4 * r2, 4, 4 * r2 - 4, 0, 4 - 4 * r2, -4, -4 - 4 * r2};
    EXPECT_EQ(out.re[0], 36.0f);
    for (int m = 1; m < 8; ++m) EXPECT_FLOAT_EQ(out.re[m], -4.0f) << "m = " << m;
    for (int m = 0; m < 8; ++m) EXPECT_FLOAT_EQ(out.im[m], static_cast<float>(im_expected[m])) << "m = " << m;
}

// Impulse at t = 1 of 8: in the last stage, element 2 receives the real part
// of the twiddle after two turns by (cos π/4, −sin π/4), which differs in its
// last bits from a fresh cos(π/2).
TEST(FftRadix2, TwiddleIsTurnedNotEvaluated) {
    const double pi = 4.0 * std::atan(1.0);
    const double ca = std::cos(pi / 4);
    const double sa = -std::sin(pi / 4);
    // This is the real part of (ca + i·sa) squared, the twiddle after two turns from 1. It is
    // computed in double and rounded once, so it must follow the same arithmetic as the transform
    // for the exact comparison to hold.
    const float turned = static_cast<float>(ca * ca - sa * sa);
    ASSERT_NE(turned, static_cast<float>(std::cos(pi / 2)));
    const Signal out = transformed({{0, 1, 0, 0, 0, 0, 0, 0}, std::vector<float>(8, 0)}, 1);
    EXPECT_EQ(out.re[2], turned);
    // Element 6 is the difference side of the butterfly whose sum side is element 2. The even half
    // is all zeros for this input, so the two outputs are the twiddle and its negation.
    EXPECT_EQ(out.re[6], -turned);
}

// In the last stage of a size-4 transform the twiddle of k = 1 is (c, −1),
// c = cos(π/2) ≈ 6.1e-17, and element 3 holds (4, 2^-24) after stage one.
// tr = 4c + 2^-24 rounds to 2^-24 in float, so re[1] = 1 + 2^-24 is a tie
// that goes to 1; kept in double, tr would push it up to 1 + 2^-23.
TEST(FftRadix2, RealPartOfTwiddledValueIsRoundedToFloat) {
    const float tiny = std::ldexp(1.0f, -24);
    const Signal out = transformed({{1, 4, 0, 0}, {0, tiny, 0, 0}}, 1);
    EXPECT_EQ(out.re[1], 1.0f);
    // Floats just below 1 are 2^-24 apart, so 1 - 2^-24 is representable and the subtraction shows
    // that the small term did reach the butterfly. Without this check, a transform that lost it
    // would also give re[1] = 1.
    EXPECT_EQ(out.re[3], 1.0f - tiny);
}

// The same stage with element 3 = (2^-24, −4): ti = −2^-24 − 4c stays in
// double, so im[3] = 1 − ti lies just above the tie 1 + 2^-24 and rounds up.
TEST(FftRadix2, ImaginaryPartOfTwiddledValueStaysDouble) {
    const float tiny = std::ldexp(1.0f, -24);
    const Signal out = transformed({{0, tiny, 0, 0}, {1, -4, 0, 0}}, 1);
    // The float after 1 is 1 + 2^-23, which is 1 + 2 * tiny. Had ti been rounded to float first, 1
    // - ti would be the exact tie and would go to the even neighbour, 1.
    EXPECT_EQ(out.im[3], 1.0f + 2 * tiny);
    EXPECT_EQ(out.im[1], 1.0f - tiny);
}

TEST(FftRadix2, NonNegativeDirectionsAreAllTheForwardTransform) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> value(-1, 1);
    Signal in{std::vector<float>(64), std::vector<float>(64)};
    for (int t = 0; t < 64; ++t) {
        in.re[t] = value(rng);
        in.im[t] = value(rng);
    }
    const Signal forward = transformed(in, 1);
    for (const int direction : {0, 7}) {
        const Signal out = transformed(in, direction);
        // Bits are compared, not values within a tolerance, because the magnitude of a
        // non-negative direction must not enter the arithmetic at all.
        EXPECT_TRUE(same_bits(out.re, forward.re)) << "direction " << direction;
        EXPECT_TRUE(same_bits(out.im, forward.im)) << "direction " << direction;
    }
}

struct ConstantCase {
    int size;
    float value;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter, so it has to stay in the namespace of the type.
void PrintTo(const ConstantCase& c, std::ostream* os) { *os << "size " << c.size << ", value " << c.value; }

class FftConstant : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(FftConstant, AllPowerAtZeroAndExactZerosElsewhere) {
    const auto [size, v] = GetParam();
    const Signal out = transformed({std::vector<float>(size, v), std::vector<float>(size, 0)}, 1);
    // Each stage adds equal values, which only doubles them, so the sum is exact even for 0.1f,
    // and the differences cancel to exact zeros. The largest case reaches 1024 · 1e30, about 1e33,
    // still well inside the float range.
    EXPECT_EQ(out.re[0], static_cast<float>(size) * v);
    EXPECT_EQ(out.im[0], 0.0f);
    for (int m = 1; m < size; ++m) {
        ASSERT_EQ(out.re[m], 0.0f) << "m = " << m;
        ASSERT_EQ(out.im[m], 0.0f) << "m = " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FftConstant,
                         ::testing::Values(ConstantCase{2, 1.0f}, ConstantCase{16, 0.1f}, ConstantCase{256, -3.75f},
                                           ConstantCase{1024, 1e30f}),
                         [](const ::testing::TestParamInfo<ConstantCase>& test_info) {
                             // Only the size goes into the name, and test names must be unique
                             // within a suite, so a second case with an existing size needs a
                             // longer name.
                             return "size" + std::to_string(test_info.param.size);
                         });

// Double-precision reference: X[m] = Σ x[t]·e^(∓2πi·t·m/n), scaled by 1/n
// for the inverse.
std::vector<std::complex<double>> naive_dft(const Signal& s, int direction) {
    const std::size_t n = s.re.size();
    const double sign = direction >= 0 ? -1.0 : 1.0;
    std::vector<std::complex<double>> out(n);
    for (std::size_t m = 0; m < n; ++m) {
        std::complex<double> sum = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // Reducing t·m modulo n in integers drops whole turns exactly and keeps the angle
            // below one turn, where it loses less precision. For n = 1024 and t = m = 1023 the
            // product 1046529 reduces to 1.
            const double angle =
                sign * 2 * std::numbers::pi * static_cast<double>((t * m) % n) / static_cast<double>(n);
            sum += std::complex<double>(s.re[t], s.im[t]) * std::polar(1.0, angle);
        }
        out[m] = direction >= 0 ? sum : sum / static_cast<double>(n);
    }
    return out;
}

struct DftCase {
    int size;
    int direction;
};

void PrintTo(const DftCase& c, std::ostream* os) {
    *os << "size " << c.size << (c.direction >= 0 ? ", forward" : ", inverse");
}

class FftAgainstDft : public ::testing::TestWithParam<DftCase> {};

// Rounding error of a radix-2 transform grows with the number of stages;
// measured against the root-mean-square size of the exact output elements.
TEST_P(FftAgainstDft, MatchesWithinStageScaledTolerance) {
    const auto [size, direction] = GetParam();
    // The seed differs for every size and direction, so each case has its own data and repeats it
    // on the next run. Adding 2 keeps the term positive for direction -1 before the unsigned cast.
    std::mt19937_64 rng(static_cast<std::uint64_t>(size) * 31 + static_cast<std::uint64_t>(direction + 2));
    std::uniform_real_distribution<float> value(-1, 1);
    Signal in{std::vector<float>(size), std::vector<float>(size)};
    for (int t = 0; t < size; ++t) {
        in.re[t] = value(rng);
        in.im[t] = value(rng);
    }
    const std::vector<std::complex<double>> exact = naive_dft(in, direction);
    const Signal out = transformed(in, direction);

    double power = 0;
    for (const auto& x : exact) power += std::norm(x);
    const double rms = std::sqrt(power / size);
    // The bound follows the output's scale, which grows with size going forward and shrinks for
    // the inverse. At size 1024 it is 10 · FLT_EPSILON, about 1.2e-6, times the root mean square.
    const double tolerance = std::log2(size) * FLT_EPSILON * rms;
    for (int m = 0; m < size; ++m) {
        ASSERT_NEAR(out.re[m], exact[m].real(), tolerance) << "m = " << m;
        ASSERT_NEAR(out.im[m], exact[m].imag(), tolerance) << "m = " << m;
    }
}

std::vector<DftCase> dft_cases() {
    std::vector<DftCase> cases;
    for (int size = 2; size <= 1024; size *= 2)
        for (const int direction : {1, -1}) cases.push_back({size, direction});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftAgainstDft, ::testing::ValuesIn(dft_cases()),
                         [](const ::testing::TestParamInfo<DftCase>& test_info) {
                             return std::to_string(test_info.param.size) +
                                    (test_info.param.direction >= 0 ? "_forward" : "_inverse");
                         });

class FftRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(FftRoundTrip, InverseOfForwardGivesBackTheInput) {
    const int size = GetParam();
    std::mt19937_64 rng(static_cast<std::uint64_t>(size));
    std::uniform_real_distribution<float> value(-1, 1);
    Signal in{std::vector<float>(size), std::vector<float>(size)};
    for (int t = 0; t < size; ++t) {
        in.re[t] = value(rng);
        in.im[t] = value(rng);
    }
    const Signal back = transformed(transformed(in, 1), -1);
    // The bound is absolute because the inputs lie within [-1, 1]. It fails if the inverse omits
    // its 1/n scale; at size 4096 it is 48 · FLT_EPSILON, about 5.7e-6.
    const double tolerance = 4.0 * std::log2(size) * FLT_EPSILON;
    for (int t = 0; t < size; ++t) {
        ASSERT_NEAR(back.re[t], in.re[t], tolerance) << "t = " << t;
        ASSERT_NEAR(back.im[t], in.im[t], tolerance) << "t = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftRoundTrip, ::testing::Values(2, 8, 64, 512, 4096),
                         ::testing::PrintToStringParamName());

// A window as a transform of the sampled evaluation receives it: the
// driver's own windows over a random sequence under every taper, and
// arbitrary ones (values over many decades, subnormal values, a constant,
// exact zeros of both signs among them).
std::vector<float> random_window(std::mt19937& rng, std::size_t window, int kind) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> x(window);
    if (kind < 3) {
        // The extra 40 codes keep the sequence non-empty for a window of 0, so the modulo by
        // sequence.size() below never divides by zero.
        std::vector<NucleotideCode> sequence(window + 40);
        for (NucleotideCode& code : sequence) code = static_cast<NucleotideCode>(rng() % 5);
        const auto length = static_cast<int>(window);
        const Taper taper = kind == 0 ? Taper::raised_cosine : kind == 1 ? Taper::hann : Taper::none;
        const std::vector<float> weights = taper_weights(length, taper);
        fill_fourier_window(sequence, static_cast<int>(rng() % sequence.size()), static_cast<NucleotideCode>(1 + rng() % 4),
                            length, taper, weights, x);
        return x;
    }
    for (float& v : x) {
        switch (kind) {
            // The factor runs from 1e-6 to 1e6, so neighbouring samples can differ by many orders
            // of magnitude and rounding differences show up.
            case 3: v = unit(rng) * std::pow(10.0f, 6.0f * unit(rng)); break;
            // Scaling below FLT_MIN leaves values that are subnormal or zero, which a transform
            // that flushes subnormals would change.
            case 4: v = unit(rng) * FLT_MIN * 0.01f; break;
            default: v = 0.75f;
        }
        // About one sample in eight becomes a zero, in the constant window too, so zeros also
        // occur inside the data and not just in the padding.
        if (rng() % 8 == 0) v = rng() % 2 ? 0.0f : -0.0f;
    }
    return x;
}

// The magnitudes of the lower half, as the driver stores them.
std::vector<float> magnitudes_of(const std::vector<float>& re, const std::vector<float>& im, std::size_t stride,
                                 std::size_t b, std::size_t size) {
    std::vector<float> m(size / 2);
    for (std::size_t o = 0; o < size / 2; ++o) {
        // Widening to double makes each square of a float exact and keeps it from overflowing or
        // underflowing. Stride 1 with b = 0 reads a plain array; stride 4 reads lane b of four
        // interleaved ones.
        const double x = re[stride * o + b];
        const double y = im[stride * o + b];
        m[o] = static_cast<float>(std::sqrt(x * x + y * y));
    }
    return m;
}

struct PrunedCase {
    std::size_t size;
    std::size_t window;
};

void PrintTo(const PrunedCase& c, std::ostream* os) { *os << "size " << c.size << ", window " << c.window; }

// Window lengths around the points where the pruning changes shape (none, a
// quarter, a half, the whole transform, one either side) and others between.
std::vector<PrunedCase> pruned_cases() {
    std::vector<PrunedCase> cases;
    for (std::size_t size = 2; size <= 4096; size *= 2) {
        std::vector<std::size_t> windows = {0, 1, 2, 3, size / 4, size / 4 + 1, size / 2 - 1, size / 2,
                                            size / 2 + 1, size - 1, size, size / 3, 3 * size / 8 + 5};
        std::sort(windows.begin(), windows.end());
        // Small sizes make many of these lengths coincide, and a repeated pair would give two
        // tests the same name. For size 2 the list shrinks to 0, 1, 2, 3 and 5, and the check
        // below drops 3 and 5 as longer than the transform.
        windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
        for (const std::size_t w : windows)
            if (w <= size) cases.push_back({size, w});
    }
    cases.push_back({16384, 1000});
    cases.push_back({1024, 1000});
    return cases;
}

class PrunedTransform : public ::testing::TestWithParam<PrunedCase> {};

// The transform without its operations on exact zeros, one window at a time
// and four side by side, against fft_radix2 of the zero-padded window: the
// lower half's values, and the magnitudes to the bit.
TEST_P(PrunedTransform, KeepsEveryValueAndMagnitudeOfTheFullTransform) {
    const PrunedCase c = GetParam();
    const FftTable table = fft_forward_table(c.size);
    std::mt19937 rng(static_cast<unsigned>(c.size * 7919 + c.window));
    const int trials = c.size >= 4096 ? 6 : 24;
    for (int trial = 0; trial < trials; ++trial) {
        std::array<std::vector<float>, 4> windows;
        std::array<Signal, 4> expected;
        for (std::size_t b = 0; b < 4; ++b) {
            windows[b] = random_window(rng, c.window, static_cast<int>(rng() % 6));
            // The full-size zero vectors provide the padding: only the first c.window real parts
            // are overwritten, and the imaginary parts stay zero.
            expected[b] = {std::vector<float>(c.size), std::vector<float>(c.size)};
            std::copy(windows[b].begin(), windows[b].end(), expected[b].re.begin());
            expected[b] = transformed(expected[b], 1);
        }
        for (std::size_t b = 0; b < 4; ++b) {
            // NaN is unequal to everything, so a lower-half element that the transform leaves
            // unwritten, or computes from stale contents, fails the comparison. The upper half is
            // not examined.
            std::vector<float> re(c.size, std::nanf(""));
            std::vector<float> im(c.size, std::nanf(""));
            fft_real_window_forward(table, windows[b], re, im);
            for (std::size_t o = 0; o < c.size / 2; ++o)
                ASSERT_TRUE(re[o] == expected[b].re[o] && im[o] == expected[b].im[o])
                    << "trial " << trial << ", window " << b << ", element " << o;
            // The element check uses ==, which lets a zero change sign. Squaring removes that
            // sign, so the magnitudes can be held to identical bits.
            ASSERT_TRUE(same_bits(magnitudes_of(re, im, 1, 0, c.size),
                                  magnitudes_of(expected[b].re, expected[b].im, 1, 0, c.size)))
                << "trial " << trial << ", window " << b;
        }
#if defined(SPECTROGRAM_AVX2_LANES)
        // A build with the lane code may run on a processor without AVX2. The one-window checks of
        // this trial are already done by this point, so only the lane checks are skipped.
        if (!lanes_supported()) continue;
        // Sample t of window b sits at 4 * t + b, so sample 3 of window 2 is element 14. The
        // outputs use the same interleaving.
        std::vector<float> side_by_side(4 * c.window);
        for (std::size_t b = 0; b < 4; ++b)
            for (std::size_t t = 0; t < c.window; ++t) side_by_side[4 * t + b] = windows[b][t];
        std::vector<float> re(4 * c.size, std::nanf(""));
        std::vector<float> im(4 * c.size, std::nanf(""));
        fft_four_real_windows(table, side_by_side, re, im);
        for (std::size_t b = 0; b < 4; ++b) {
            for (std::size_t o = 0; o < c.size / 2; ++o)
                ASSERT_TRUE(re[4 * o + b] == expected[b].re[o] && im[4 * o + b] == expected[b].im[o])
                    << "lanes, trial " << trial << ", window " << b << ", element " << o;
            ASSERT_TRUE(same_bits(magnitudes_of(re, im, 4, b, c.size),
                                  magnitudes_of(expected[b].re, expected[b].im, 1, 0, c.size)))
                << "lanes, trial " << trial << ", window " << b;
        }
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(SizesAndWindows, PrunedTransform, ::testing::ValuesIn(pruned_cases()),
                         [](const auto& test_info) {
                             return "size_" + std::to_string(test_info.param.size) + "_window_" +
                                    std::to_string(test_info.param.window);
                         });

#if defined(SPECTROGRAM_AVX2_LANES)
TEST(FourMagnitudes, AreTheDoublePrecisionModulusRoundedToSingle) {
    if (!lanes_supported()) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1e4f, 1e4f);
    // 37 is not a multiple of 4 or 8, so code that takes several rows at a time also has to handle
    // a remainder.
    constexpr std::size_t rows = 37;
    std::vector<float> re(4 * rows + 8);
    std::vector<float> im(4 * rows + 8);
    for (float& x : re) x = unit(rng);
    for (float& x : im) x = unit(rng);
    re[0] = 0.0f;
    im[0] = 0.0f;
    // Element 1 is row 0 of window 1. Its modulus, √2 · FLT_MAX, is finite in double but too large
    // for float, so it must come out as infinity; squaring in single precision would overflow much
    // earlier.
    re[1] = FLT_MAX;
    im[1] = FLT_MAX;
    std::vector<float> magnitudes(4 * rows);
    four_magnitudes(re, im, rows, magnitudes);
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t o = 0; o < rows; ++o) {
            const double x = re[4 * o + b];
            const double y = im[4 * o + b];
            // The input is interleaved by window, but the output holds each window's rows
            // together. For b = 2 and o = 5 the input is element 22 and the result is element 79.
            // That is why magnitudes[rows] below belongs to window 1.
            EXPECT_EQ(magnitudes[b * rows + o], static_cast<float>(std::sqrt(x * x + y * y))) << b << " " << o;
        }
    EXPECT_EQ(magnitudes[0], 0.0f);
    EXPECT_TRUE(std::isinf(magnitudes[rows]));
}
#endif

}  // namespace
}  // namespace dnaspec
