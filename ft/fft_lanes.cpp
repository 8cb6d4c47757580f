/*
 * Carries four transforms through the same butterflies at once, with one vector holding element t
 * of all four. fft_four_forward has no reordering pass, so its input must be permuted beforehand.
 * four_magnitudes then turns the interleaved result into one contiguous block per transform.
 * Values are stored as floats and widened to double for the arithmetic, and the points where they
 * are narrowed again decide the exact bits.
 */
#include "ft/fft_lanes.hpp"

#if defined(SPECTROGRAM_AVX2_LANES)

#include <immintrin.h>

#include <cstring>

namespace dnaspec {
namespace {

using Floats = float __attribute__((vector_size(16)));    // element t of the four transforms
using Doubles = double __attribute__((vector_size(32)));  // the same, widened

SPECTROGRAM_LANES_TARGET Doubles widen(Floats f) { return __builtin_convertvector(f, Doubles); }
SPECTROGRAM_LANES_TARGET Floats narrow(Doubles d) { return __builtin_convertvector(d, Floats); }
SPECTROGRAM_LANES_TARGET Doubles splat(double d) { return Doubles{d, d, d, d}; }

// Unaligned loads and stores of the four floats at data[4 t].
SPECTROGRAM_LANES_TARGET Floats load(const float* data, std::size_t t) {
    Floats f;
    std::memcpy(&f, data + 4 * t, sizeof f);
    return f;
}
SPECTROGRAM_LANES_TARGET void store(float* data, std::size_t t, Floats f) { std::memcpy(data + 4 * t, &f, sizeof f); }

}  // namespace

SPECTROGRAM_LANES_TARGET void fft_four_forward(const FftTable& table, std::span<float> re, std::span<float> im) {
    const std::size_t size = table.reversed.size();
    float* const r = re.data();
    float* const i = im.data();
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t span = 2 * half;
        for (std::size_t k = 0; k < half; ++k) {
            // All four lanes use the same factor, read from the table's slot for this stage and
            // butterfly.
            const Doubles wr = splat(table.cosines[half + k]);
            const Doubles wi = splat(table.sines[half + k]);
            for (std::size_t p = k; p < size; p += span) {
                const std::size_t q = p + half;
                const Doubles rq = widen(load(r, q));
                const Doubles iq = widen(load(i, q));
                // tr is rounded to float before it is used and ti is not, as in fft_radix2.
                const Doubles tr = widen(narrow(rq * wr - iq * wi));
                const Doubles ti = rq * wi + iq * wr;
                // Both p values are loaded before any store, since the stores below overwrite
                // them.
                const Doubles rp = widen(load(r, p));
                const Doubles ip = widen(load(i, p));
                store(r, q, narrow(rp - tr));
                store(i, q, narrow(ip - ti));
                store(r, p, narrow(rp + tr));
                store(i, p, narrow(ip + ti));
            }
        }
    }
}

SPECTROGRAM_LANES_TARGET void four_magnitudes(std::span<const float> re, std::span<const float> im, std::size_t rows,
                                              std::span<float> magnitudes) {
    for (std::size_t o = 0; o < rows; ++o) {
        const Doubles x = widen(load(re.data(), o));
        const Doubles y = widen(load(im.data(), o));
        // The casts only reinterpret the 32 bytes as the intrinsic's type; no value is converted.
        const Floats m = narrow(reinterpret_cast<Doubles>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x * x + y * y))));
        // This undoes the interleaving: with rows = 8, lane 2 of element 3 goes to index 19.
        for (std::size_t b = 0; b < 4; ++b) magnitudes[b * rows + o] = m[b];
    }
}

}  // namespace dnaspec

#endif
