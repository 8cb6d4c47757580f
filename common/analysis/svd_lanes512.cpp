// The lanes' decomposition in 512-bit vectors: the lane layer for AVX-512,
// under the algorithm of svd_lanes_body.hpp. Its 32 registers hold what the
// 256-bit lanes spill, tests give bit masks that selects and the packing read
// directly, and the packing is one compressing store a quantity.

#include "analysis/svd_lanes.hpp"

#if defined(SPECTROGRAM_AVX512_LANES)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/run_failure.hpp"
#include "analysis/svd.hpp"

namespace dnaspec {
namespace {

#define SPECTROGRAM_LANE_INLINE SPECTROGRAM_AVX512_TARGET [[gnu::always_inline]] inline
#define SPECTROGRAM_LANE_ENTRY combined_values_in_avx512_lanes
#define SPECTROGRAM_LANE_FUNCTION SPECTROGRAM_AVX512_TARGET

using Vector = __m512d;
constexpr std::size_t vector_doubles = 8;
constexpr std::size_t vectors = 4;
constexpr std::size_t lane_points = vectors * vector_doubles;

struct Lane {
    Vector q[vectors];
};
// Bit p of q[i] for lane p of vector i.
struct Mask {
    __mmask8 q[vectors];
};

// The predicates are C++'s: false where either side is a NaN, except !=.
#define SPECTROGRAM_LANE_COMPARISON(op, predicate)                                          \
    SPECTROGRAM_LANE_INLINE Mask operator op(Lane a, Lane b) {                              \
        Mask r;                                                                             \
        for (std::size_t i = 0; i < vectors; ++i) r.q[i] = _mm512_cmp_pd_mask(a.q[i], b.q[i], predicate); \
        return r;                                                                           \
    }
SPECTROGRAM_LANE_COMPARISON(==, _CMP_EQ_OQ)
SPECTROGRAM_LANE_COMPARISON(!=, _CMP_NEQ_UQ)
SPECTROGRAM_LANE_COMPARISON(<, _CMP_LT_OQ)
SPECTROGRAM_LANE_COMPARISON(<=, _CMP_LE_OQ)
SPECTROGRAM_LANE_COMPARISON(>, _CMP_GT_OQ)
SPECTROGRAM_LANE_COMPARISON(>=, _CMP_GE_OQ)
#undef SPECTROGRAM_LANE_COMPARISON

SPECTROGRAM_LANE_INLINE Mask operator&(Mask a, Mask b) {
    for (std::size_t i = 0; i < vectors; ++i) a.q[i] = static_cast<__mmask8>(a.q[i] & b.q[i]);
    return a;
}
SPECTROGRAM_LANE_INLINE Mask operator|(Mask a, Mask b) {
    for (std::size_t i = 0; i < vectors; ++i) a.q[i] = static_cast<__mmask8>(a.q[i] | b.q[i]);
    return a;
}
SPECTROGRAM_LANE_INLINE Mask operator~(Mask a) {
    for (__mmask8& q : a.q) q = static_cast<__mmask8>(~q);
    return a;
}
SPECTROGRAM_LANE_INLINE Mask no_lanes() { return Mask{}; }

SPECTROGRAM_LANE_INLINE bool any(Mask m) {
    unsigned bits = 0;
    for (const __mmask8 q : m.q) bits |= q;
    return bits != 0;
}
SPECTROGRAM_LANE_INLINE std::uint64_t lane_bits(Mask m) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < vectors; ++i) bits |= std::uint64_t{m.q[i]} << (vector_doubles * i);
    return bits;
}

SPECTROGRAM_LANE_INLINE Lane lane_abs(Lane v) {
    for (Vector& q : v.q) q = _mm512_abs_pd(q);
    return v;
}
SPECTROGRAM_LANE_INLINE Lane lane_sqrt(Lane v) {
    // Through the masked form, all lanes chosen: GCC 12 takes the plain form's
    // undefined source operand for an uninitialised read.
    for (Vector& q : v.q) q = _mm512_mask_sqrt_pd(q, 0xff, q);
    return v;
}
SPECTROGRAM_LANE_INLINE Lane select(Mask m, Lane a, Lane b) {
    for (std::size_t i = 0; i < vectors; ++i) a.q[i] = _mm512_mask_blend_pd(m.q[i], b.q[i], a.q[i]);
    return a;
}

SPECTROGRAM_LANE_INLINE Lane load(const double* from) {
    Lane v;
    for (std::size_t i = 0; i < vectors; ++i) v.q[i] = _mm512_loadu_pd(from + vector_doubles * i);
    return v;
}
SPECTROGRAM_LANE_INLINE void store(double* to, const Lane& v) {
    for (std::size_t i = 0; i < vectors; ++i) _mm512_storeu_pd(to + vector_doubles * i, v.q[i]);
}

// Writes only the chosen lanes.
SPECTROGRAM_LANE_INLINE void pack(Vector v, unsigned chosen, double* to) {
    _mm512_mask_compressstoreu_pd(to, static_cast<__mmask8>(chosen), v);
}

// Eight points' spectra, two points a vector, turned into one spectrum a
// vector by two rounds of two-source permutes.
SPECTROGRAM_LANE_INLINE void load_spectra(const FourSpectra* group, Lane (&x)[4]) {
    // From two vectors of two points: the first spectra then the second, or the third then the fourth.
    const __m512i first_second = _mm512_setr_epi64(0, 4, 8, 12, 1, 5, 9, 13);
    const __m512i third_fourth = _mm512_setr_epi64(2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i low_halves = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const __m512i high_halves = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
    for (std::size_t q = 0; q < vectors; ++q) {
        __m512d pair[4];
        for (std::size_t p = 0; p < 4; ++p) pair[p] = _mm512_loadu_pd(group[8 * q + 2 * p].data());
        const __m512d first_second_low = _mm512_permutex2var_pd(pair[0], first_second, pair[1]);
        const __m512d first_second_high = _mm512_permutex2var_pd(pair[2], first_second, pair[3]);
        const __m512d third_fourth_low = _mm512_permutex2var_pd(pair[0], third_fourth, pair[1]);
        const __m512d third_fourth_high = _mm512_permutex2var_pd(pair[2], third_fourth, pair[3]);
        x[0].q[q] = _mm512_permutex2var_pd(first_second_low, low_halves, first_second_high);
        x[1].q[q] = _mm512_permutex2var_pd(first_second_low, high_halves, first_second_high);
        x[2].q[q] = _mm512_permutex2var_pd(third_fourth_low, low_halves, third_fourth_high);
        x[3].q[q] = _mm512_permutex2var_pd(third_fourth_low, high_halves, third_fourth_high);
    }
}

}  // namespace

#include "analysis/svd_lanes_body.hpp"

}  // namespace dnaspec

#endif
