// Input: log2 of the size (0..12), the direction, then the real and imaginary
// parts as single-precision bit patterns (any value, infinities and NaN
// included; missing ones are 0). The arrays are allocated to the exact size,
// so a transform that addresses beyond them is a heap overflow.
//
// On finite inputs small enough not to overflow, the transform must match a
// direct double-precision evaluation of its sum (sizes up to 256), and the
// opposite direction must give the input back, both within the norm-wise
// bound of a radix-2 transform: a few single-precision roundings per stage.
// Four variants of the input transformed side by side must each have the
// bits of their own fft_radix2 transform.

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

// Four variants of the input side by side in vector lanes (where the processor
// has them) must each come out as fft_radix2 makes it. NaN payloads may differ.
void check_side_by_side(const std::vector<float>& re0, const std::vector<float>& im0) {
#if defined(SPECTROGRAM_AVX2_LANES)
    if (!lanes_supported()) return;
    const std::size_t n = re0.size();
    std::vector<std::vector<float>> re(4, re0);
    std::vector<std::vector<float>> im(4, im0);
    std::swap(re[1], im[1]);
    std::reverse(re[2].begin(), re[2].end());
    std::reverse(im[2].begin(), im[2].end());
    for (std::size_t t = 0; t < n; ++t) {
        re[3][t] *= 0.5f;
        im[3][t] = 0.0f;
    }
    const FftTable table = fft_forward_table(n);
    std::vector<float> re4(4 * n);
    std::vector<float> im4(4 * n);
    for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t t = 0; t < n; ++t) {
            re4[4 * table.reversed[t] + b] = re[b][t];
            im4[4 * table.reversed[t] + b] = im[b][t];
        }
    fft_four_forward(table, re4, im4);
    for (std::size_t b = 0; b < 4; ++b) {
        fft_radix2(re[b], im[b], 1);
        for (std::size_t t = 0; t < n; ++t)
            FUZZ_CHECK(
                same_or_both_nan(re4[4 * t + b], re[b][t]) && same_or_both_nan(im4[4 * t + b], im[b][t]),
                "size " + std::to_string(n) + ": lane " + std::to_string(b) + " differs at " + std::to_string(t));
    }
#else
    (void)re0;
    (void)im0;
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
    for (std::size_t i = 0; i < n && provider.remaining_bytes() > 0; ++i) {
        re[i] = value(provider);
        im[i] = value(provider);
    }
    const std::vector<float> re0 = re;
    const std::vector<float> im0 = im;
    check_side_by_side(re0, im0);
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
