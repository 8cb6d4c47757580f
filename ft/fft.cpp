/*
 * Radix-2 Fourier transforms on float data with twiddles in double precision. fft_radix2 works in
 * place and in both directions: it puts the input in bit-reversed order, then joins ever longer
 * transforms stage by stage. fft_real_window_forward instead runs the included template with
 * OneLane's plain scalar operations and a table from fft_forward_table. That table is filled by
 * the same Twiddle recurrence that fft_radix2 steps through.
 */
#include "ft/fft.hpp"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace dnaspec {
namespace {

// The twiddle of a stage's butterflies, turned by the stage's rotation once
// per k rather than evaluated, so each stage costs one cosine and one sine.
class Twiddle {
public:
    // A stage joining halves of length half turns by pi / half per step: for half = 2 the forward
    // twiddles are 1, then about -i. A direction of 0 counts as forward, as it does for the
    // scaling in fft_radix2.
    Twiddle(std::size_t half, int direction) {
        const double pi = 4.0 * std::atan(1.0);
        const double theta = pi / static_cast<double>(half);
        ca_ = std::cos(theta);
        sa_ = (direction >= 0 ? -1.0 : 1.0) * std::sin(theta);
    }
    double wr() const { return wr_; }
    double wi() const { return wi_; }
    // Both updates need the old wr_, hence the temporary. Rounding builds up from turn to turn, so
    // evaluating each angle directly would change the low bits of the results.
    void turn() {
        const double next_wr = wr_ * ca_ - wi_ * sa_;
        wi_ = wi_ * ca_ + wr_ * sa_;
        wr_ = next_wr;
    }

private:
    double ca_;
    double sa_;
    double wr_ = 1.0;
    double wi_ = 0.0;
};

// One transform: element t at data[t].
struct OneLane {
    using Doubles = double;
    static double load(const float* data, std::size_t t) { return static_cast<double>(data[t]); }
    static void store(float* data, std::size_t t, double v) { data[t] = static_cast<float>(v); }
    static double rounded(double v) { return static_cast<double>(static_cast<float>(v)); }
    static double splat(double d) { return d; }
};

}  // namespace

#define SPECTROGRAM_PRUNED_INLINE inline
#include "ft/fft_pruned_body.hpp"
#undef SPECTROGRAM_PRUNED_INLINE

// re and im go on as bare pointers, so their lengths are not checked here.
void fft_real_window_forward(const FftTable& table, std::span<const float> window, std::span<float> re,
                             std::span<float> im) {
    pruned_forward<OneLane>(table, window.size(), window.data(), re.data(), im.data());
}

// The size must be a power of two, and im as long as re; with other sizes a butterfly's q could
// run past the end. Sizes 0 and 1 have no stages.
void fft_radix2(std::span<float> re, std::span<float> im, int direction) {
    const std::size_t size = re.size();
    int stages = 0;
    for (std::size_t n = size; n >= 2; n /= 2) ++stages;

    // j runs through the bit-reversed indices: adding one to its top bit and
    // carrying downwards.
    if (size >= 2) {
        std::size_t j = 0;
        // Stops before the last index, which is its own reversal; there the carry loop would bring
        // k to 0 and never end.
        for (std::size_t i = 0; i + 1 < size; ++i) {
            // Swaps each pair once; without the test the second visit would undo the first.
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
            std::size_t k = size / 2;
            // For size 8, j runs 0, 4, 2, 6, 1, 5, 3, 7: from 4, the top bit is cleared and 2 is
            // added.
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
        Twiddle twiddle(half, direction);
        for (std::size_t k = 0; k < half; ++k, twiddle.turn()) {
            const double wr = twiddle.wr();
            const double wi = twiddle.wi();
            for (std::size_t p = k; p < size; p += span) {
                const std::size_t q = p + half;
                // tr is rounded to float before it is used and ti is not: the
                // spectra are defined to the bit by exactly this arithmetic.
                const float tr = static_cast<float>(static_cast<double>(re[q]) * wr - static_cast<double>(im[q]) * wi);
                const double ti = static_cast<double>(re[q]) * wi + static_cast<double>(im[q]) * wr;
                // The q elements are written first because both results need the old values at p.
                re[q] = static_cast<float>(static_cast<double>(re[p]) - static_cast<double>(tr));
                im[q] = static_cast<float>(static_cast<double>(im[p]) - ti);
                re[p] = static_cast<float>(static_cast<double>(re[p]) + static_cast<double>(tr));
                im[p] = static_cast<float>(static_cast<double>(im[p]) + ti);
            }
        }
    }

    // Only the inverse is divided by the size, so a forward and then an inverse transform give
    // back the input, up to rounding.
    if (direction < 0) {
        const float scale = static_cast<float>(1.0 / static_cast<double>(size));
        for (std::size_t i = 0; i < size; ++i) {
            re[i] = static_cast<float>(static_cast<double>(scale) * static_cast<double>(re[i]));
            im[i] = static_cast<float>(static_cast<double>(scale) * static_cast<double>(im[i]));
        }
    }
}

// The stage of a given half keeps its twiddles at half to 2 * half - 1, so all stages share one
// array: for size 8, slots 1, 2-3 and 4-7. Slot 0 stays unused.
FftTable fft_forward_table(std::size_t size) {
    FftTable table;
    table.cosines.assign(std::max<std::size_t>(size, 1), 0.0);
    table.sines.assign(std::max<std::size_t>(size, 1), 0.0);
    for (std::size_t half = 1; half < size; half *= 2) {
        Twiddle twiddle(half, 1);
        for (std::size_t k = 0; k < half; ++k, twiddle.turn()) {
            table.cosines[half + k] = twiddle.wr();
            table.sines[half + k] = twiddle.wi();
        }
    }
    table.reversed.resize(size);
    int bits = 0;
    while ((std::size_t{1} << bits) < size) ++bits;
    for (std::size_t t = 0; t < size; ++t) {
        std::uint32_t r = 0;
        // Mirrors the lowest bits of t: with size 8, t = 3 (011) gives 6 (110).
        for (int b = 0; b < bits; ++b)
            if ((t >> b) & 1U) r |= std::uint32_t{1} << (bits - 1 - b);
        table.reversed[t] = r;
    }
    return table;
}

}  // namespace dnaspec
