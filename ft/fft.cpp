#include "ft/fft.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace dnaspec {

void fft_radix2(std::span<float> re, std::span<float> im, int direction) {
    const std::size_t size = re.size();
    int stages = 0;
    for (std::size_t n = size; n >= 2; n /= 2) ++stages;
    const double pi = 4.0 * std::atan(1.0);
    const double sign = direction >= 0 ? -1.0 : 1.0;

    // j runs through the bit-reversed indices: adding one to its top bit and
    // carrying downwards.
    if (size >= 2) {
        std::size_t j = 0;
        for (std::size_t i = 0; i + 1 < size; ++i) {
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
            std::size_t k = size / 2;
            while (k <= j) {
                j -= k;
                k /= 2;
            }
            j += k;
        }
    }

    for (int stage = 1; stage <= stages; ++stage) {
        const std::size_t span = std::size_t{1} << stage;
        const std::size_t half = span / 2;
        const double theta = pi / static_cast<double>(half);
        const double ca = std::cos(theta);
        const double sa = sign * std::sin(theta);
        // The twiddle is turned by (ca, sa) once per k rather than evaluated,
        // so each stage costs one cosine and one sine.
        double wr = 1.0;
        double wi = 0.0;
        for (std::size_t k = 0; k < half; ++k) {
            for (std::size_t p = k; p < size; p += span) {
                const std::size_t q = p + half;
                // tr is rounded to float before it is used and ti is not: the
                // spectra are defined to the bit by exactly this arithmetic.
                const float tr = static_cast<float>(static_cast<double>(re[q]) * wr -
                                                    static_cast<double>(im[q]) * wi);
                const double ti = static_cast<double>(re[q]) * wi + static_cast<double>(im[q]) * wr;
                re[q] = static_cast<float>(static_cast<double>(re[p]) - static_cast<double>(tr));
                im[q] = static_cast<float>(static_cast<double>(im[p]) - ti);
                re[p] = static_cast<float>(static_cast<double>(re[p]) + static_cast<double>(tr));
                im[p] = static_cast<float>(static_cast<double>(im[p]) + ti);
            }
            const double next_wr = wr * ca - wi * sa;
            wi = wi * ca + wr * sa;
            wr = next_wr;
        }
    }

    if (direction < 0) {
        const float scale = static_cast<float>(1.0 / static_cast<double>(size));
        for (std::size_t i = 0; i < size; ++i) {
            re[i] = static_cast<float>(static_cast<double>(scale) * static_cast<double>(re[i]));
            im[i] = static_cast<float>(static_cast<double>(scale) * static_cast<double>(im[i]));
        }
    }
}

}  // namespace dnaspec
