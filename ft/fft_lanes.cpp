/*
 * Transforms four real windows at once by giving the shared pruned transform a lane layer whose
 * value is four doubles, one for each transform. Memory holds interleaved floats, widened on load
 * and rounded on store. fft_four_real_windows fills re and im, whose lower rows four_magnitudes
 * then reads.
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
    // memcpy asks no alignment of data beyond a float's own; t = 3 reads data[12 .. 15].
    std::memcpy(&f, data + 4 * t, sizeof f);
    return f;
}
SPECTROGRAM_LANES_TARGET void store(float* data, std::size_t t, Floats f) { std::memcpy(data + 4 * t, &f, sizeof f); }

// Four transforms: element t of each at data[4 t .. 4 t + 3].
struct FourLanes {
    using Doubles = dnaspec::Doubles;
    SPECTROGRAM_LANES_TARGET static Doubles load(const float* data, std::size_t t) { return widen(dnaspec::load(data, t)); }
    SPECTROGRAM_LANES_TARGET static void store(float* data, std::size_t t, Doubles v) { dnaspec::store(data, t, narrow(v)); }
    // Dropping the extra bits here matches fft_radix2's float tr; without it the last bits could
    // differ.
    SPECTROGRAM_LANES_TARGET static Doubles rounded(Doubles v) { return widen(narrow(v)); }
    SPECTROGRAM_LANES_TARGET static Doubles splat(double d) { return dnaspec::splat(d); }
};

}  // namespace

#define SPECTROGRAM_PRUNED_INLINE SPECTROGRAM_LANES_TARGET inline
#include "ft/fft_pruned_body.hpp"
#undef SPECTROGRAM_PRUNED_INLINE

SPECTROGRAM_LANES_TARGET void fft_four_real_windows(const FftTable& table, std::span<const float> windows,
                                                    std::span<float> re, std::span<float> im) {
    // Four interleaved windows share the span, so 400 floats mean 100 samples for each transform.
    pruned_forward<FourLanes>(table, windows.size() / 4, windows.data(), re.data(), im.data());
}

SPECTROGRAM_LANES_TARGET void four_magnitudes(std::span<const float> re, std::span<const float> im, std::size_t rows,
                                              std::span<float> magnitudes) {
    for (std::size_t o = 0; o < rows; ++o) {
        const Doubles x = widen(load(re.data(), o));
        const Doubles y = widen(load(im.data(), o));
        // The squares are summed in double, where no finite float's square overflows.
        const Floats m = narrow(reinterpret_cast<Doubles>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x * x + y * y))));
        // Parts the lanes into one run of rows per transform: with rows = 256, lane 2 of element 5
        // goes to magnitudes[517].
        for (std::size_t b = 0; b < 4; ++b) magnitudes[b * rows + o] = m[b];
    }
}

}  // namespace dnaspec

#endif
