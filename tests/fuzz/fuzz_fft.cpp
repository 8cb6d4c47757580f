// Input: log2 of the size (0..12), the direction, then the real and imaginary
// parts as single-precision bit patterns (any value, infinities and NaN
// included; missing ones are 0). The arrays are allocated to the exact size,
// so a transform that addresses beyond them is a heap overflow.
//
// On finite inputs small enough not to overflow, the transform must match a
// direct double-precision evaluation of its sum (sizes up to 256), and the
// opposite direction must give the input back, both within the norm-wise
// bound of a radix-2 transform: a few single-precision roundings per stage.
// As windows of real values zero-padded to the size (the real parts read,
// reversed, halved, and the imaginary parts read), transformed without the
// operations on zeros one at a time and four side by side, the input must
// keep fft_radix2's values in the lower half and each magnitude's bits.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/lanes.hpp"
#include "ft/fft.hpp"
#if defined(SPECTROGRAM_AVX2_LANES)
#include "ft/fft_lanes.hpp"
#endif
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

float value(FuzzedDataProvider& provider) {
    const auto selector = provider.ConsumeIntegral<std::uint8_t>();
    if (selector % 2 == 0) return static_cast<float>(static_cast<std::int8_t>(selector));
    return std::bit_cast<float>(provider.ConsumeIntegral<std::uint32_t>());
}

struct Complex {
    std::vector<double> re;
    std::vector<double> im;
};

// Euclidean norm of the difference of two complex vectors (b may be empty: zero).
double distance(const std::vector<float>& re, const std::vector<float>& im, const Complex& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < re.size(); ++i) {
        const double dr = re[i] - (b.re.empty() ? 0.0 : b.re[i]);
        const double di = im[i] - (b.im.empty() ? 0.0 : b.im[i]);
        sum += dr * dr + di * di;
    }
    return std::sqrt(sum);
}

Complex direct_sum(const std::vector<float>& re, const std::vector<float>& im, int direction) {
    const std::size_t n = re.size();
    const double pi = 4.0 * std::atan(1.0);
    const double sign = direction >= 0 ? -1.0 : 1.0;
    const double scale = direction >= 0 ? 1.0 : 1.0 / static_cast<double>(n);
    Complex out{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t m = 0; m < n; ++m) {
        double sum_re = 0.0;
        double sum_im = 0.0;
        for (std::size_t t = 0; t < n; ++t) {
            const double angle = sign * 2.0 * pi * static_cast<double>((t * m) % n) / static_cast<double>(n);
            sum_re += re[t] * std::cos(angle) - im[t] * std::sin(angle);
            sum_im += re[t] * std::sin(angle) + im[t] * std::cos(angle);
        }
        out.re[m] = scale * sum_re;
        out.im[m] = scale * sum_im;
    }
    return out;
}

bool same_or_both_nan(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

bool same_value(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

float magnitude(float re, float im) {
    return static_cast<float>(std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im));
}

// The windows of window values, each transformed without the operations on
// zeros, against fft_radix2 of the window padded to n. NaN payloads and the
// signs of zeros may differ; nothing else.
void check_pruned(const std::vector<float>& re0, const std::vector<float>& im0, std::size_t window) {
    const std::size_t n = re0.size();
    if (n < 2) return;
    std::vector<std::vector<float>> windows(4);
    windows[0].assign(re0.begin(), re0.begin() + static_cast<std::ptrdiff_t>(window));
    windows[1].assign(windows[0].rbegin(), windows[0].rend());
    for (std::size_t t = 0; t < window; ++t) windows[2].push_back(re0[t] * 0.5f);
    windows[3].assign(im0.begin(), im0.begin() + static_cast<std::ptrdiff_t>(window));
    const FftTable table = fft_forward_table(n);
    std::vector<std::vector<float>> expected_re(4, std::vector<float>(n)), expected_im(4, std::vector<float>(n));
    for (std::size_t b = 0; b < 4; ++b) {
        std::copy(windows[b].begin(), windows[b].end(), expected_re[b].begin());
        fft_radix2(expected_re[b], expected_im[b], 1);
        std::vector<float> re(n), im(n);
        fft_real_window_forward(table, windows[b], re, im);
        for (std::size_t t = 0; t < n / 2; ++t)
            FUZZ_CHECK(same_value(re[t], expected_re[b][t]) && same_value(im[t], expected_im[b][t]) &&
                           same_or_both_nan(magnitude(re[t], im[t]), magnitude(expected_re[b][t], expected_im[b][t])),
                       "size " + std::to_string(n) + ", window " + std::to_string(window) + ": window " +
                           std::to_string(b) + " differs at " + std::to_string(t));
    }
#if defined(SPECTROGRAM_AVX2_LANES)
    if (!lanes_supported()) return;
    std::vector<float> side_by_side(4 * window);
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t t = 0; t < window; ++t) side_by_side[4 * t + b] = windows[b][t];
    std::vector<float> re4(4 * n);
    std::vector<float> im4(4 * n);
    fft_four_real_windows(table, side_by_side, re4, im4);
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t t = 0; t < n / 2; ++t)
            FUZZ_CHECK(same_value(re4[4 * t + b], expected_re[b][t]) && same_value(im4[4 * t + b], expected_im[b][t]) &&
                           same_or_both_nan(magnitude(re4[4 * t + b], im4[4 * t + b]),
                                            magnitude(expected_re[b][t], expected_im[b][t])),
                       "size " + std::to_string(n) + ", window " + std::to_string(window) + ": lane " +
                           std::to_string(b) + " differs at " + std::to_string(t));
#endif
}

Complex widened(const std::vector<float>& re, const std::vector<float>& im) {
    return {std::vector<double>(re.begin(), re.end()), std::vector<double>(im.begin(), im.end())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int stages = provider.ConsumeIntegralInRange<int>(0, 12);
    const int direction = provider.ConsumeIntegral<int>();
    const std::size_t n = std::size_t{1} << stages;
    std::vector<float> re(n);
    std::vector<float> im(n);
    std::size_t read = 0;
    for (; read < n && provider.remaining_bytes() > 0; ++read) {
        re[read] = value(provider);
        im[read] = value(provider);
    }
    const std::vector<float> re0 = re;
    const std::vector<float> im0 = im;
    check_pruned(re0, im0, read);
    fft_radix2(re, im, direction);

    bool finite = true;
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        finite = finite && std::isfinite(re0[i]) && std::isfinite(im0[i]);
        largest = std::max({largest, std::fabs(static_cast<double>(re0[i])), std::fabs(static_cast<double>(im0[i]))});
    }
    // Sums of n values up to 1e30 stay far below the single-precision limit.
    if (!finite || largest > 1e30) return 0;

    const double norm = distance(re0, im0, {});
    const double relative = 8.0 * FLT_EPSILON * (stages + 1);
    // Subnormal values are rounded on an absolute grid rather than relatively.
    const double floor = 16.0 * static_cast<double>(n) * (stages + 1) * FLT_TRUE_MIN;
    const double n_root = std::sqrt(static_cast<double>(n));
    if (n <= 256) {
        // The transform scales the norm by sqrt(n) forwards, by 1 / sqrt(n) backwards.
        const double expected_norm = direction >= 0 ? norm * n_root : norm / n_root;
        const double error = distance(re, im, direct_sum(re0, im0, direction));
        FUZZ_CHECK(error <= relative * expected_norm + floor,
                   "size " + std::to_string(n) + " direction " + std::to_string(direction) + ": error " +
                       std::to_string(error) + " against the direct sum, norm " + std::to_string(expected_norm));
    }

    fft_radix2(re, im, direction >= 0 ? -1 : 1);
    const double error = distance(re, im, widened(re0, im0));
    FUZZ_CHECK(error <= 2.0 * relative * norm + floor, "size " + std::to_string(n) + " direction " +
                                                           std::to_string(direction) + ": came back with error " +
                                                           std::to_string(error) + " for norm " + std::to_string(norm));
    return 0;
}
