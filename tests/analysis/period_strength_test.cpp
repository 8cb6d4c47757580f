#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/period_strength.hpp"
#include "analysis/track_bins.hpp"
#include "ar/ar_analysis.hpp"
#include "ar/burg.hpp"
#include "ft/fft.hpp"
#include "ft/ft_analysis.hpp"
#include "programs.hpp"
#include "test_support.hpp"

namespace dnaspec {
namespace {

using Codes = std::vector<NucleotideCode>;

NucleotideCode code_of(char c) {
    switch (c) {
        case 'A': case 'a': return 1;
        case 'C': case 'c': return 2;
        case 'G': case 'g': return 3;
        case 'T': case 't': return 4;
        default: return 0;
    }
}

Codes random_codes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Codes codes(n);
    for (auto& c : codes) c = static_cast<NucleotideCode>(1 + random() % 4);
    return codes;
}

// Codons drawn from a few, as coding DNA favours, with a base of no letter now and then.
Codes periodic_codes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> codons = {"ATG", "GCC", "GAA", "CTG", "AAG", "GGC"};
    Codes codes;
    while (codes.size() < n)
        for (const char c : codons[random() % codons.size()]) codes.push_back(random() % 97 == 0 ? 0 : code_of(c));
    codes.resize(n);
    return codes;
}

Codes lambda_codes() {
    const std::vector<unsigned char> bytes = testing::read_file(std::string(EXAMPLES_DIR) + "/lambda_phage.fna");
    Codes codes;
    bool header = false;
    for (const unsigned char b : bytes) {
        if (b == '>') header = true;
        if (b == '\n') {
            header = false;
            continue;
        }
        if (!header) codes.push_back(code_of(static_cast<char>(b)));
    }
    return codes;
}

// The window's samples written out one by one, as the manual defines them,
// and its transform at f summed term by term: nothing shared with the
// sliding sums.
double direct_fourier_strength(const Codes& codes, long long j, int length, Taper taper, double period) {
    const int half = length / 2;
    const double pi = std::numbers::pi;
    double power = 0.0, energy = 0.0;
    bool any = false;
    for (NucleotideCode k = 1; k <= 4; ++k) {
        std::vector<double> u(static_cast<std::size_t>(length), 0.0);
        double count = 0;
        for (int i = 0; i < 2 * half; ++i)
            if (codes[static_cast<std::size_t>(j - half + i)] == k) {
                u[static_cast<std::size_t>(i)] = 1.0;
                ++count;
            }
        if (count > 0) any = true;
        const double m = count / length;
        std::complex<double> x_at = 0.0;
        for (int i = 0; i < length; ++i) {
            double x = u[static_cast<std::size_t>(i)] - m;
            if (taper == Taper::hann) x *= 0.5 - 0.5 * std::cos(2 * pi * i / length);
            if (taper == Taper::raised_cosine)
                x = u[static_cast<std::size_t>(i)] * (0.54 + 0.46 * std::cos(pi * (i - half) / length)) - m;
            x_at += x * std::polar(1.0, -2 * pi * i / period);
            energy += x * x;
        }
        power += std::norm(x_at);
    }
    if (!any) return std::nan("");
    return energy > 1e-9 * length ? power / energy : 0.0;
}

std::vector<double> kernel_strengths(const Codes& codes, long long first, long long count, int length, Taper taper,
                                     double period) {
    FourierPeriodStrength strength({length, taper, period});
    std::vector<double> values(static_cast<std::size_t>(count));
    strength(codes, first, values);
    return values;
}

void expect_close(double got, double want, const std::string& where) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << where;
        return;
    }
    EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-12) << where;
}

std::string taper_name(Taper taper) {
    switch (taper) {
        case Taper::raised_cosine: return "raised_cosine";
        case Taper::hann: return "hann";
        case Taper::none: return "none";
    }
    return {};
}

struct FourierCase {
    const char* sequence;
    int window;
    Taper taper;
    double period;
};

std::string case_name(const ::testing::TestParamInfo<FourierCase>& info) {
    const FourierCase& c = info.param;
    std::string period = c.period == 3 ? "3" : "10_4";
    return std::string(c.sequence) + "_" + std::to_string(c.window) + "_" + taper_name(c.taper) + "_P" + period;
}



class FourierPeriodStrengthTest : public ::testing::TestWithParam<FourierCase> {};

// Every window of a stretch longer than the sums' table (so their phases are
// set anew within it) against the direct transform.
TEST_P(FourierPeriodStrengthTest, EqualsTheDirectTransformAtExactlyOneOverThePeriod) {
    const FourierCase& c = GetParam();
    const std::string kind = c.sequence;
    const Codes codes = kind == "random" ? random_codes(12000, 5) : kind == "periodic" ? periodic_codes(12000, 6)
                                                                                      : lambda_codes();
    const long long first = c.window / 2 + 7;
    const long long count = 9000;
    const std::vector<double> values = kernel_strengths(codes, first, count, c.window, c.taper, c.period);
    double mean = 0.0;
    for (long long t = 0; t < count; t += (t < 4090 || t > 4100) ? 13 : 1) {
        const double want = direct_fourier_strength(codes, first + t, c.window, c.taper, c.period);
        expect_close(values[static_cast<std::size_t>(t)], want, "window " + std::to_string(first + t));
        mean += want;
    }
    // Not a sequence of degenerate windows: strengths of the size the track is about.
    EXPECT_GT(mean, 0.0);
}

std::vector<FourierCase> fourier_cases() {
    std::vector<FourierCase> cases;
    for (const char* sequence : {"random", "periodic", "lambda"})
        for (const int window : {128, 241})
            for (const Taper taper : {Taper::raised_cosine, Taper::hann, Taper::none})
                for (const double period : {3.0, 10.4}) cases.push_back({sequence, window, taper, period});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Windows, FourierPeriodStrengthTest, ::testing::ValuesIn(fourier_cases()), case_name);


// Where 1/P is a row of the picture's transform, the strength is that row's
// combined value over the mean of the transform's combined values over all
// its frequencies, both halves, computed by the picture's own window and
// transform (single precision, so to 1e-5).
TEST(FourierPeriodStrength, IsThePicturesCombinedValueOverItsMeanWhereThePeriodFallsOnARow) {
    const Codes codes = lambda_codes();
    for (const Taper taper : {Taper::raised_cosine, Taper::hann, Taper::none})
        for (const int window : {100, 127}) {
            const int size = 256;
            const std::vector<float> weights = taper_weights(window, taper);
            for (const long long j : {5000LL, 17003LL, 30011LL}) {
                double row = 0.0, all = 0.0;
                for (NucleotideCode k = 1; k <= 4; ++k) {
                    std::vector<float> re(size), im(size, 0.0f);
                    fill_fourier_window(codes, static_cast<int>(j), k, window, taper, weights, re);
                    fft_radix2(re, im, 1);
                    for (int o = 0; o < size; ++o) {
                        const double power = static_cast<double>(re[o]) * re[o] + static_cast<double>(im[o]) * im[o];
                        all += power;
                        if (o == size / 4) row += power;
                    }
                }
                const double picture = row / (all / size);
                const double strength = kernel_strengths(codes, j, 1, window, taper, 4.0)[0];
                EXPECT_NEAR(strength, picture, 1e-5 * picture) << taper_name(taper) << " " << window << " " << j;
            }
        }
}

// Windows without any base have no value; a window of one letter has no
// energy under hann and none, and strength 0 (the raised cosine weights the
// letter before the unweighted mean is taken off, so it has energy).
TEST(FourierPeriodStrength, AWindowWithoutBasesHasNoValueAndOneOfOneLetterIsZero) {
    Codes codes(600, 0);
    for (std::size_t i = 300; i < 600; ++i) codes[i] = 2;
    for (const Taper taper : {Taper::raised_cosine, Taper::hann, Taper::none}) {
        const std::vector<double> values = kernel_strengths(codes, 64, 536 - 64, 128, taper, 3.0);
        EXPECT_TRUE(std::isnan(values[0])) << taper_name(taper);          // window 0 .. 127
        EXPECT_TRUE(std::isnan(values[300 - 64 - 64])) << taper_name(taper);  // window 236 .. 299
        // window 408 .. 535: all C
        if (taper == Taper::raised_cosine)
            expect_close(values[values.size() - 1], direct_fourier_strength(codes, 535 - 64, 128, taper, 3.0), "C");
        else
            EXPECT_EQ(values[values.size() - 1], 0.0) << taper_name(taper);
        EXPECT_FALSE(std::isnan(values[301 - 64 - 64])) << taper_name(taper);
    }
}

// The sums are started afresh at every call's first window and every anchor
// interval, so rounding never gathers beyond one interval: the windows
// furthest from their start, at the end of a 250 Mbp record, are as close
// to the direct transform as any, through the whole threaded track.
TEST(FourierPeriodStrength, StaysWithinItsBoundAtTheEndOfA250MbpRecord) {
    // The same arithmetic runs under the sanitizers on the shorter records above.
    if (testing::address_sanitizer) GTEST_SKIP() << "a quarter of a gigabase takes minutes under the sanitizers";
    const long long length = 250'000'000;
    Codes codes(static_cast<std::size_t>(length));
    std::uint64_t state = 88172645463325252ULL;
    for (auto& c : codes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<NucleotideCode>(1 + (state >> 62));
    }
    const int window = 240;
    dnaspec::Run run = whole_record_run(codes);
    run.window_length = window;
    run.taper = Taper::hann;
    const PeriodDriver driver = ft_period_driver(run, 3.0);
    const long long interval = fourier_anchor_interval(window);
    ASSERT_EQ(driver.call_windows, interval);
    // The last interval's windows, its last the furthest from its start, and a few more along the record.
    const WholeWindows whole = whole_windows(run);
    const long long last_start = whole.first + (whole.end - 1 - whole.first) / interval * interval;
    std::vector<long long> checked;
    for (long long q = last_start; q < whole.end; q += 997) checked.push_back(q);
    checked.push_back(whole.end - 1);
    checked.push_back(whole.first + interval - 1);
    checked.push_back(whole.first + 1000 * interval - 1);
    std::sort(checked.begin(), checked.end());
    std::size_t seen = 0;
    run_period_track(run, driver, {1, false}, {EvaluationMode::sampled, 0, nullptr},
                     [&](std::span<const TrackPoint> batch) {
                         for (const TrackPoint& point : batch)
                             if (std::binary_search(checked.begin(), checked.end(), point.start)) {
                                 ++seen;
                                 expect_close(point.strength,
                                              direct_fourier_strength(codes, point.start, window, Taper::hann, 3.0),
                                              "window " + std::to_string(point.start));
                             }
                     });
    EXPECT_EQ(seen, checked.size());
}

// A piece of a record laid out on the whole record's grid computes its
// windows in the calls of the whole record's run, each from that call's
// first window, so that its values are the whole run's to the bit wherever
// the piece begins: here within the second call and just after its start.
TEST(FourierPeriodStrength, PieceOfARecordGivesTheWholeRunsValues) {
    const long long length = 150'000;
    std::mt19937 random(5);
    Codes codes(static_cast<std::size_t>(length));
    for (auto& c : codes) c = static_cast<NucleotideCode>(1 + random() % 4);
    const int window = 64;
    const long long half = window / 2;
    dnaspec::Run whole = whole_record_run(codes);
    whole.window_length = window;
    whole.taper = Taper::hann;
    const long long call = ft_period_driver(whole, 3.0).call_windows;
    const std::vector<TrackPoint> all = period_track_points(whole, ft_period_driver(whole, 3.0), {1, false},
                                                            {EvaluationMode::sampled, 0, nullptr});
    for (const long long shown : {half + call + 10, 100'000LL}) {
        const long long shown_end = shown + 20'000;
        // The bases of the whole run's call holding the piece's first window, and of its last windows.
        const long long kept = half + (shown - half) / call * call - half;
        dnaspec::Run piece = whole;
        piece.sequence = std::span<const NucleotideCode>(codes).subspan(
            static_cast<std::size_t>(kept), static_cast<std::size_t>(shown_end + half - kept));
        piece.first_position = static_cast<std::size_t>(shown - kept);
        piece.positions = static_cast<int>(shown_end - shown);
        piece.seq_offset = static_cast<int>(shown);
        piece.record_columns = RecordColumns{{length, 1, 0}, shown};
        const std::vector<TrackPoint> part = period_track_points(piece, ft_period_driver(piece, 3.0), {1, false},
                                                                 {EvaluationMode::sampled, 0, nullptr});
        ASSERT_EQ(part.size(), static_cast<std::size_t>(shown_end - shown)) << shown;
        std::size_t differing = 0;
        for (const TrackPoint& point : part) {
            const TrackPoint& same = all[static_cast<std::size_t>(point.start - half)];
            EXPECT_EQ(point.start, same.start);
            if (std::bit_cast<std::uint64_t>(point.strength) != std::bit_cast<std::uint64_t>(same.strength))
                ++differing;
        }
        EXPECT_EQ(differing, 0u) << "windows from " << shown;
    }
}

// The order-1 model's squared spectrum has the mean (1 + d^2) / (1 - d^2)^3
// times sigma^4 (the sum of (n + 1)^2 d^2n); higher orders against a
// quadrature of the spectrum evaluated directly, fine enough for their poles.
TEST(ArSquaredSpectrumMean, EqualsTheMeanOfTheModelSpectrumSquared) {
    for (const double d : {0.0, 0.3, -0.7, 0.95}) {
        const double sigma = 1.7;
        const double want = sigma * sigma * (1 + d * d) / std::pow(1 - d * d, 3);
        const double coefficients[] = {d};
        EXPECT_NEAR(ar_squared_spectrum_mean(coefficients, sigma), want, 1e-12 * want) << d;
    }
    const Codes codes = lambda_codes();
    for (const int order : {2, 5, 10})
        for (const int j : {2000, 20000, 40000}) {
            const int window = 128;
            std::vector<double> data(window + 2), coefficients(order + 2), saved(order + 2), backward(window + 2),
                forward(window + 2);
            fill_ar_window(codes, j, 2, window, data);
            double residual = 0.0;
            burg_coefficients(window, order, residual, data, coefficients, backward, forward, saved);
            const std::span<const double> d(coefficients.data() + 1, static_cast<std::size_t>(order));
            const int points = 1 << 16;
            double sum = 0.0;
            for (int i = 0; i < points; ++i) {
                const double s = ar_model_spectrum(d, residual, (i + 0.5) / points - 0.5);
                sum += s * s;
            }
            const double quadrature = sum / points;
            EXPECT_NEAR(ar_squared_spectrum_mean(d, residual), quadrature, 1e-9 * quadrature) << order << " " << j;
        }
    // A root on the unit circle: no finite mean.
    const double on_circle[] = {1.0};
    EXPECT_TRUE(std::isinf(ar_squared_spectrum_mean(on_circle, 1.0)));
}

// The autoregressive program's per-window strength: each letter's Burg model,
// as the picture fits it, its spectrum evaluated directly at 1/P, squared
// and summed, over the summed quadrature of the squared spectra.
TEST(ArPeriodStrength, EqualsTheModelsSquaredSpectraAtOneOverThePeriodOverTheirMean) {
    const Codes lambda = lambda_codes();
    const Codes periodic = periodic_codes(5000, 9);
    for (const Codes* codes : {&lambda, &periodic})
        for (const int window : {128, 99})
            for (const double period : {3.0, 10.4}) {
                dnaspec::Run run = whole_record_run(*codes);
                run.window_length = window;
                run.prediction_order = 10;
                const PeriodDriver driver = ar_period_driver(run, period);
                PeriodEstimator estimator = driver.make_estimator();
                std::vector<double> values(40);
                const long long first = 3001;
                estimator(first, values);
                for (std::size_t t = 0; t < values.size(); t += 13) {
                    double at = 0.0, mean = 0.0;
                    for (NucleotideCode k = 1; k <= 4; ++k) {
                        std::vector<double> data(window + 2), coefficients(12), saved(12), backward(window + 2),
                            forward(window + 2);
                        fill_ar_window(*codes, static_cast<int>(first) + static_cast<int>(t), k, window, data);
                        double residual = 0.0;
                        burg_coefficients(window, 10, residual, data, coefficients, backward, forward, saved);
                        if (residual <= 0) continue;
                        const std::span<const double> d(coefficients.data() + 1, 10);
                        const double s = ar_model_spectrum(d, residual, 1.0 / period);
                        at += s * s;
                        const int points = 1 << 16;
                        double sum = 0.0;
                        for (int i = 0; i < points; ++i) {
                            const double v = ar_model_spectrum(d, residual, (i + 0.5) / points - 0.5);
                            sum += v * v;
                        }
                        mean += sum / points;
                    }
                    EXPECT_NEAR(values[t], at / mean, 1e-6 * (at / mean)) << window << " " << period << " " << t;
                }
            }
}

// Where 1/P is one of the picture's frequency points, the model's value
// there is the picture's spectrum value (before its rounding to single precision).
TEST(ArPeriodStrength, EvaluatesTheModelThePictureDraws) {
    const Codes codes = lambda_codes();
    const int window = 128, order = 10, points = 256;
    std::vector<double> data(window + 2), coefficients(order + 2), spectrum(points + 2), backward(window + 2),
        forward(window + 2);
    fill_ar_window(codes, 9000, 3, window, data);
    double residual = 0.0;
    ar_power_spectrum(window, order, points, data, coefficients, spectrum, backward, forward, residual);
    const std::span<const double> d(coefficients.data() + 1, order);
    for (const int i : {64, 128, 200})
        EXPECT_NEAR(ar_model_spectrum(d, residual, i / (2.0 * points)), spectrum[static_cast<std::size_t>(i)],
                    1e-12 * spectrum[static_cast<std::size_t>(i)])
            << i;
}

}  // namespace
}  // namespace dnaspec
