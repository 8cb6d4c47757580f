// The lanes' decomposition in 256-bit vectors: the lane layer for AVX2, under
// the algorithm of svd_lanes_body.hpp.

#include "analysis/svd_lanes.hpp"

#if defined(SPECTROGRAM_AVX2_LANES)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/run_failure.hpp"
#include "analysis/svd.hpp"

namespace dnaspec {
namespace {

// These three names, like the lane types and helpers below, are set again for the wider vectors in
// svd_lanes512.cpp, so a change to their meaning has to be made in both.
#define SPECTROGRAM_LANE_INLINE SPECTROGRAM_LANES_TARGET [[gnu::always_inline]] inline
#define SPECTROGRAM_LANE_ENTRY combined_values_in_lanes
#define SPECTROGRAM_LANE_FUNCTION SPECTROGRAM_LANES_TARGET

// Four vectors of four doubles: fewer spill less but leave the divider waiting.
using Vector = double __attribute__((vector_size(32)));
using VectorMask = std::int64_t __attribute__((vector_size(32)));
// pack, pack_order and load_spectra are written for exactly four doubles a vector, so this width
// cannot change without them.
constexpr std::size_t vector_doubles = 4;
constexpr std::size_t vectors = 4;
constexpr std::size_t lane_points = vectors * vector_doubles;

// Lane number 4 * i + p is element p of q[i]. The loads, the stores and lane_bits all keep this
// numbering.
struct Lane {
    Vector q[vectors];
};
// All ones in a lane where its test holds.
struct Mask {
    VectorMask q[vectors];
};

// Comparing two double vectors gives 64-bit integers, -1 where the test holds and 0 elsewhere,
// which fit VectorMask directly. A NaN on either side fails every comparison except !=, so ~(a <
// b) is not the same as a >= b.
#define SPECTROGRAM_MASK_OP(Left, op, Right)                                       \
    SPECTROGRAM_LANE_INLINE Mask operator op(Left a, Right b) {                    \
        Mask r;                                                                    \
        for (std::size_t i = 0; i < vectors; ++i) r.q[i] = a.q[i] op b.q[i];       \
        return r;                                                                  \
    }
SPECTROGRAM_MASK_OP(Lane, ==, Lane)
SPECTROGRAM_MASK_OP(Lane, !=, Lane)
SPECTROGRAM_MASK_OP(Lane, <, Lane)
SPECTROGRAM_MASK_OP(Lane, <=, Lane)
SPECTROGRAM_MASK_OP(Lane, >, Lane)
SPECTROGRAM_MASK_OP(Lane, >=, Lane)
SPECTROGRAM_MASK_OP(Mask, &, Mask)
SPECTROGRAM_MASK_OP(Mask, |, Mask)
#undef SPECTROGRAM_MASK_OP

SPECTROGRAM_LANE_INLINE Mask operator~(Mask a) {
    for (VectorMask& q : a.q) q = ~q;
    return a;
}
SPECTROGRAM_LANE_INLINE Mask no_lanes() { return Mask{}; }

// The vectors are merged first so that one test serves them all. The intrinsic returns 1 when
// every bit is zero, hence the negation.
SPECTROGRAM_LANE_INLINE bool any(Mask m) {
    VectorMask bits = m.q[0];
    for (std::size_t i = 1; i < vectors; ++i) bits |= m.q[i];
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(bits), reinterpret_cast<__m256i>(bits));
}
// Takes the top bit of each element, four bits a vector with the lowest lane first: element 2 of
// vector 1 becomes bit 6.
SPECTROGRAM_LANE_INLINE std::uint64_t lane_bits(Mask m) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < vectors; ++i)
        bits |= static_cast<std::uint64_t>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m.q[i]))) << (vector_doubles * i);
    return bits;
}

// INT64_MAX has every bit but the sign, so only the sign is cleared: -0 becomes +0 and a NaN stays
// a NaN.
SPECTROGRAM_LANE_INLINE Lane lane_abs(Lane v) {
    for (Vector& q : v.q) q = reinterpret_cast<Vector>(reinterpret_cast<VectorMask>(q) & INT64_MAX);
    return v;
}
SPECTROGRAM_LANE_INLINE Lane lane_sqrt(Lane v) {
    for (Vector& q : v.q) q = reinterpret_cast<Vector>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(q)));
    return v;
}
// The blend takes its second operand where the mask's top bit is set, so b is passed first and a
// second. Both sides are already computed, and the mask only picks between them.
SPECTROGRAM_LANE_INLINE Lane select(Mask m, Lane a, Lane b) {
    for (std::size_t i = 0; i < vectors; ++i)
        a.q[i] = reinterpret_cast<Vector>(_mm256_blendv_pd(
            reinterpret_cast<__m256d>(b.q[i]), reinterpret_cast<__m256d>(a.q[i]), reinterpret_cast<__m256d>(m.q[i])));
    return a;
}

// Reads lane_points consecutive doubles, with no alignment needed.
SPECTROGRAM_LANE_INLINE Lane load(const double* from) {
    Lane v;
    for (std::size_t i = 0; i < vectors; ++i)
        v.q[i] = reinterpret_cast<Vector>(_mm256_loadu_pd(from + vector_doubles * i));
    return v;
}
SPECTROGRAM_LANE_INLINE void store(double* to, const Lane& v) {
    for (std::size_t i = 0; i < vectors; ++i)
        _mm256_storeu_pd(to + vector_doubles * i, reinterpret_cast<__m256d>(v.q[i]));
}

// For each set of four lanes (bit per lane), the 32-bit element order that
// brings the chosen lanes' doubles to the front, in order.
constexpr auto pack_order = [] {
    std::array<std::array<int, 8>, 16> order{};
    for (unsigned chosen = 0; chosen < 16; ++chosen) {
        int to = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (chosen >> lane & 1u) {
                // Each double moves as two 32-bit halves, because the AVX2 permute that takes its
                // order from a register works across the whole vector on 32-bit elements. For
                // chosen = 10, lanes 1 and 3, the order is 2, 3, 6, 7 and then zeros.
                order[chosen][2 * to] = 2 * lane;
                order[chosen][2 * to + 1] = 2 * lane + 1;
                ++to;
            }
    }
    return order;
}();

// The rest of the four doubles from `to` are overwritten with no meaning.
SPECTROGRAM_LANE_INLINE void pack(Vector v, unsigned chosen, double* to) {
    // chosen must be below 16, as it indexes the table. The store always writes four doubles, even
    // when no lane is chosen, so the space at the destination must hold four.
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pack_order[chosen].data()));
    _mm256_storeu_pd(to, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(reinterpret_cast<__m256d>(v)), order)));
}

// Four points' spectra, one point a vector, turned into one spectrum a vector
// by unpacks and permutes.
SPECTROGRAM_LANE_INLINE void load_spectra(const FourSpectra* group, Lane (&x)[4]) {
    // The unpacks pair points within each 128-bit half: low01 holds spectrum 0 of points 0 and 1,
    // then their spectrum 2. Permute 0x20 joins the two low halves, giving spectrum 0 of points 0
    // to 3, and 0x31 the two high halves, giving spectrum 2. Point 4 * q + p thus lands in the
    // lane of that number, and the group must hold sixteen points.
    for (std::size_t q = 0; q < vectors; ++q) {
        __m256d row[4];
        for (std::size_t p = 0; p < 4; ++p) row[p] = _mm256_loadu_pd(group[4 * q + p].data());
        const __m256d low01 = _mm256_unpacklo_pd(row[0], row[1]);
        const __m256d high01 = _mm256_unpackhi_pd(row[0], row[1]);
        const __m256d low23 = _mm256_unpacklo_pd(row[2], row[3]);
        const __m256d high23 = _mm256_unpackhi_pd(row[2], row[3]);
        x[0].q[q] = reinterpret_cast<Vector>(_mm256_permute2f128_pd(low01, low23, 0x20));
        x[1].q[q] = reinterpret_cast<Vector>(_mm256_permute2f128_pd(high01, high23, 0x20));
        x[2].q[q] = reinterpret_cast<Vector>(_mm256_permute2f128_pd(low01, low23, 0x31));
        x[3].q[q] = reinterpret_cast<Vector>(_mm256_permute2f128_pd(high01, high23, 0x31));
    }
}

}  // namespace

#include "analysis/svd_lanes_body.hpp"

}  // namespace dnaspec

#endif
