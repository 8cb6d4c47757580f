// Longer than most: the lanes' decomposition is svd.cpp's algorithm step for
// step, with the packing of points between passes, and is kept whole like it.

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

// Lane: lane_points doubles, one point in each; Mask: as many 64-bit masks,
// all ones where a lane's test holds. Each is several 256-bit vectors side by
// side, and every operation is issued on each of them independently, so one
// vector's square roots and divisions run while the others' wait for theirs.
// Every helper is inlined into the entry point, so no call passes a vector.
#define SPECTROGRAM_LANE_INLINE SPECTROGRAM_LANES_TARGET [[gnu::always_inline]] inline

using Quad = double __attribute__((vector_size(32)));
using QuadMask = std::int64_t __attribute__((vector_size(32)));
constexpr std::size_t quads = lane_points / 4;
static_assert(lane_points % 4 == 0 && lane_points <= 32);

struct Lane {
    Quad q[quads];
};
struct Mask {
    QuadMask q[quads];
};

#define SPECTROGRAM_LANE_OP(Result, op, Left, Right, left, right)       \
    SPECTROGRAM_LANE_INLINE Result operator op(Left a, Right b) {       \
        Result r;                                                       \
        for (std::size_t i = 0; i < quads; ++i) r.q[i] = left op right; \
        return r;                                                       \
    }
#define SPECTROGRAM_LANE_ARITHMETIC(op) SPECTROGRAM_LANE_OP(Lane, op, Lane, Lane, a.q[i], b.q[i])
// A number times or over a lane, as in 2 h y and 1 / d.
#define SPECTROGRAM_NUMBER_BY_LANE(op) SPECTROGRAM_LANE_OP(Lane, op, double, Lane, (a - Quad{}), b.q[i])
#define SPECTROGRAM_LANE_COMPARISON(op) SPECTROGRAM_LANE_OP(Mask, op, Lane, Lane, a.q[i], b.q[i])
SPECTROGRAM_LANE_ARITHMETIC(+)
SPECTROGRAM_LANE_ARITHMETIC(-)
SPECTROGRAM_LANE_ARITHMETIC(*)
SPECTROGRAM_LANE_ARITHMETIC(/)
SPECTROGRAM_NUMBER_BY_LANE(*)
SPECTROGRAM_NUMBER_BY_LANE(/)
SPECTROGRAM_LANE_COMPARISON(==)
SPECTROGRAM_LANE_COMPARISON(!=)
SPECTROGRAM_LANE_COMPARISON(<)
SPECTROGRAM_LANE_COMPARISON(<=)
SPECTROGRAM_LANE_COMPARISON(>)
SPECTROGRAM_LANE_COMPARISON(>=)
SPECTROGRAM_LANE_OP(Mask, &, Mask, Mask, a.q[i], b.q[i])
SPECTROGRAM_LANE_OP(Mask, |, Mask, Mask, a.q[i], b.q[i])
#undef SPECTROGRAM_LANE_COMPARISON
#undef SPECTROGRAM_LANE_ARITHMETIC
#undef SPECTROGRAM_NUMBER_BY_LANE
#undef SPECTROGRAM_LANE_OP

SPECTROGRAM_LANE_INLINE Lane operator-(Lane a) {
    for (Quad& q : a.q) q = -q;
    return a;
}
SPECTROGRAM_LANE_INLINE Mask operator~(Mask a) {
    for (QuadMask& q : a.q) q = ~q;
    return a;
}
SPECTROGRAM_LANE_INLINE Lane& operator+=(Lane& a, Lane b) { return a = a + b; }
SPECTROGRAM_LANE_INLINE Mask& operator&=(Mask& a, Mask b) { return a = a & b; }
SPECTROGRAM_LANE_INLINE Mask& operator|=(Mask& a, Mask b) { return a = a | b; }

SPECTROGRAM_LANE_INLINE Lane splat(double d) {
    Lane r;
    for (Quad& q : r.q) q = d - Quad{};
    return r;
}
SPECTROGRAM_LANE_INLINE Mask splat_mask(std::int64_t bits) {
    Mask r;
    for (QuadMask& q : r.q) q = bits - QuadMask{};
    return r;
}
SPECTROGRAM_LANE_INLINE Lane lane_abs(Lane v) {
    for (Quad& q : v.q) q = reinterpret_cast<Quad>(reinterpret_cast<QuadMask>(q) & INT64_MAX);
    return v;
}
SPECTROGRAM_LANE_INLINE Lane lane_sqrt(Lane v) {
    for (Quad& q : v.q) q = reinterpret_cast<Quad>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(q)));
    return v;
}
SPECTROGRAM_LANE_INLINE bool any(Mask m) {
    QuadMask bits = m.q[0];
    for (std::size_t i = 1; i < quads; ++i) bits |= m.q[i];
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(bits), reinterpret_cast<__m256i>(bits));
}

// Lane indices (a split point l, a step j) are small whole numbers held as
// doubles, compared exactly.
SPECTROGRAM_LANE_INLINE Lane splat_index(int i) { return splat(i); }

// a where m holds, b elsewhere.
SPECTROGRAM_LANE_INLINE Lane select(Mask m, Lane a, Lane b) {
    for (std::size_t i = 0; i < quads; ++i)
        a.q[i] = reinterpret_cast<Quad>(_mm256_blendv_pd(
            reinterpret_cast<__m256d>(b.q[i]), reinterpret_cast<__m256d>(a.q[i]), reinterpret_cast<__m256d>(m.q[i])));
    return a;
}

// |a| carrying the sign of b, with b = -0 counting as positive.
SPECTROGRAM_LANE_INLINE Lane sign(Lane a, Lane b) {
    const Lane magnitude = lane_abs(a);
    return select(b >= splat(0.0), magnitude, -magnitude);
}

// Division by d through its reciprocal, or by a true division in the lanes
// where that reciprocal overflows: Reciprocal in svd.cpp.
class LaneReciprocal {
public:
    SPECTROGRAM_LANE_INLINE explicit LaneReciprocal(Lane d) : d_(d), inverse_(1.0 / d) {}
    SPECTROGRAM_LANE_INLINE Lane times(Lane x) const {
        const Mask divide = (lane_abs(inverse_) == splat(__builtin_inf())) & (d_ != splat(0.0));
        return any(divide) ? select(divide, x / d_, x * inverse_) : x * inverse_;
    }

private:
    Lane d_;
    Lane inverse_;
};

SPECTROGRAM_LANE_INLINE Mask negligible(Lane x, Lane norm_bound) { return lane_abs(x) + norm_bound == norm_bound; }

SPECTROGRAM_LANE_INLINE Lane stable_hypot(Lane a, Lane b) {
    const Lane p = lane_abs(a);
    const Lane q = lane_abs(b);
    const Mask p_larger = p > q;
    const Lane larger = select(p_larger, p, q);
    const Lane ratio = select(p_larger, q, p) / larger;
    const Lane radius = larger * lane_sqrt(splat(1.0) + ratio * ratio);
    return select(~p_larger & (q == splat(0.0)), splat(0.0), radius);
}

struct Reflector {
    Lane pivot;  // g: the segment's norm, against the sign of its first element
    Lane inv_h;  // the reciprocal of h = f g - s
};

// Scales segment[first..4] by the reciprocal of scale and makes it the
// Householder vector of the reflection.
SPECTROGRAM_LANE_INLINE Reflector make_reflector(Lane (&segment)[5], int first, Lane scale) {
    const LaneReciprocal per_scale(scale);
    Lane s = splat(0.0);
    for (int k = first; k <= 4; ++k) {
        segment[k] = per_scale.times(segment[k]);
        s += segment[k] * segment[k];
    }
    const Lane f = segment[first];
    const Lane pivot = -sign(lane_sqrt(s), f);
    const Lane h = f * pivot - s;
    segment[first] = f - pivot;
    return {pivot, 1.0 / h};
}

// Householder reduction of the 4 x 4 matrices in a to bidiagonal form (w, e),
// returning the norm bound. A lane whose column or row segment is zero keeps
// its matrix and takes g = 0, as a skipped reflection does. The reflectors
// themselves are not kept: only U and V would read them.
SPECTROGRAM_LANE_INLINE Lane reduce_to_bidiagonal(Lane (&a)[5][5], Lane (&w)[5], Lane (&e)[5]) {
    Lane g = splat(0.0);
    Lane scale = splat(0.0);
    Lane norm_bound = splat(0.0);
    for (int i = 1; i <= 4; ++i) {
        const int l = i + 1;
        e[i] = scale * g;
        g = splat(0.0);
        scale = splat(0.0);
        for (int k = i; k <= 4; ++k) scale += lane_abs(a[k][i]);
        Mask live = scale != splat(0.0);
        if (any(live)) {
            Lane column[5];
            for (int k = i; k <= 4; ++k) column[k] = a[k][i];
            const Reflector r = make_reflector(column, i, scale);
            for (int j = l; j <= 4; ++j) {
                Lane t = splat(0.0);
                for (int k = i; k <= 4; ++k) t += column[k] * a[k][j];
                const Lane factor = t * r.inv_h;
                for (int k = i; k <= 4; ++k) a[k][j] = select(live, a[k][j] + factor * column[k], a[k][j]);
            }
            g = select(live, r.pivot, splat(0.0));
        }
        w[i] = scale * g;
        g = splat(0.0);
        scale = splat(0.0);
        if (i != 4) {
            for (int k = l; k <= 4; ++k) scale += lane_abs(a[i][k]);
            live = scale != splat(0.0);
            if (any(live)) {
                Lane row[5];
                for (int k = l; k <= 4; ++k) row[k] = a[i][k];
                const Reflector r = make_reflector(row, l, scale);
                for (int k = l; k <= 4; ++k) e[k] = select(live, row[k] * r.inv_h, e[k]);
                for (int j = l; j <= 4; ++j) {
                    Lane t = splat(0.0);
                    for (int k = l; k <= 4; ++k) t += a[j][k] * row[k];
                    for (int k = l; k <= 4; ++k) a[j][k] = select(live, a[j][k] + t * e[k], a[j][k]);
                }
                g = select(live, r.pivot, splat(0.0));
            }
        }
        const Lane bound = lane_abs(w[i]) + lane_abs(e[i]);
        norm_bound = select(norm_bound < bound, bound, norm_bound);
    }
    return norm_bound;
}

// One QR pass at stage k over the bidiagonal forms in the lanes, every lane
// at the same iteration of its own stage: a lane whose w[k] has converged
// takes its sign and is left as it is, the others take one sweep. Returns the
// converged lanes.
template <int k>
SPECTROGRAM_LANE_INLINE Mask sweep_once(Lane (&w)[5], Lane (&e)[5], Lane norm_bound) {
    Lane l = splat_index(1);
    Mask cancel = splat_mask(0);
    Mask found = splat_mask(0);
    for (int candidate = k; candidate > 1; --candidate) {
        const Mask e_small = ~found & negligible(e[candidate], norm_bound);
        const Mask w_small = ~found & ~e_small & negligible(w[candidate - 1], norm_bound);
        l = select(e_small | w_small, splat_index(candidate), l);
        cancel |= w_small;
        found |= e_small | w_small;
    }
    if (any(cancel)) {
        // w[l - 1] is negligible: rotate e[l..k] away against it.
        Lane cs = splat(0.0);
        Lane sn = splat(1.0);
        Mask rotating = cancel;
        for (int i = 2; i <= k; ++i) {
            const Mask step = rotating & (l <= splat_index(i));
            if (!any(step)) continue;
            const Lane f = sn * e[i];
            e[i] = select(step, cs * e[i], e[i]);
            const Mask done = step & negligible(f, norm_bound);
            rotating &= ~done;
            const Mask turn = step & ~done;
            const Lane g = w[i];
            const Lane h = stable_hypot(f, g);
            w[i] = select(turn, h, w[i]);
            const LaneReciprocal per_h(h);
            cs = select(turn, per_h.times(g), cs);
            sn = select(turn, -per_h.times(f), sn);
        }
    }
    const Mask converged = l == splat_index(k);
    w[k] = select(converged & (w[k] < splat(0.0)), -w[k], w[k]);
    const Mask active = ~converged;
    if constexpr (k > 1) {
        if (!any(active)) return converged;

        // Shift from the trailing 2 x 2 block; x = w[l] lane by lane.
        Lane x = w[1];
        for (int j = 2; j < k; ++j) x = select(l == splat_index(j), w[j], x);
        const Lane y = w[k - 1];
        const Lane z = w[k];
        const Lane g = e[k - 1];
        const Lane h = e[k];
        Lane f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
        const Lane radius = stable_hypot(f, splat(1.0));
        f = ((x - z) * (x + z) + h * (y / (f + sign(radius, f)) - h)) / x;

        // The sweep's carried values f, x, cs, sn stay at their start
        // values in a lane until the sweep reaches its l.
        Lane cs = splat(1.0);
        Lane sn = splat(1.0);
        for (int j = 1; j < k; ++j) {
            const Mask step = active & (l <= splat_index(j));
            const int i = j + 1;
            Lane gj = e[i];
            Lane yj = w[i];
            Lane hj = sn * gj;
            gj = cs * gj;
            Lane zj = stable_hypot(f, hj);
            e[j] = select(step, zj, e[j]);
            const LaneReciprocal per_z(zj);
            Lane cj = per_z.times(f);
            Lane sj = per_z.times(hj);
            Lane fj = x * cj + gj * sj;
            gj = gj * cj - x * sj;
            hj = yj * sj;
            yj = yj * cj;
            zj = stable_hypot(fj, hj);
            w[j] = select(step, zj, w[j]);
            // A zero radius keeps the previous rotation.
            const Mask nonzero = zj != splat(0.0);
            const LaneReciprocal per_radius(zj);
            cj = select(nonzero, per_radius.times(fj), cj);
            sj = select(nonzero, per_radius.times(hj), sj);
            fj = cj * gj + sj * yj;
            const Lane xj = cj * yj - sj * gj;
            f = select(step, fj, f);
            x = select(step, xj, x);
            cs = select(step, cj, cs);
            sn = select(step, sj, sn);
        }
        for (int j = 1; j < k; ++j) e[j] = select(active & (l == splat_index(j)), splat(0.0), e[j]);
        e[k] = select(active, f, e[k]);
        w[k] = select(active, x, w[k]);
    }
    return converged;
}

// Points a batch works on together: the points still sweeping at a stage are
// packed into whole groups after every pass, so a group no longer sweeps as
// often as its slowest point.
constexpr std::size_t batch_points = 512;
static_assert(batch_points % lane_points == 0);
// Room for the repeats that fill the last group of a pass.
constexpr std::size_t batch_room = batch_points + lane_points;

// The bidiagonal forms of a batch's points, one array a quantity: w[1..4]
// (w[k + 1..4] settled once stage k is reached), e, the norm bound, and which
// point of the batch each form is (a whole number held as a double, so that
// it moves with the rest).
struct Forms {
    alignas(32) double w[5][batch_room];
    alignas(32) double e[5][batch_room];
    alignas(32) double norm_bound[batch_room];
    alignas(32) double point[batch_room];
};

SPECTROGRAM_LANE_INLINE Lane load(const double* from) {
    Lane v;
    for (std::size_t i = 0; i < quads; ++i) v.q[i] = reinterpret_cast<Quad>(_mm256_loadu_pd(from + 4 * i));
    return v;
}
// Bit p set where lane p's mask is.
SPECTROGRAM_LANE_INLINE unsigned lane_bits(Mask m) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < quads; ++i)
        bits |= static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m.q[i]))) << (4 * i);
    return bits;
}

// For each set of four lanes (bit per lane), the 32-bit element order that
// brings the chosen lanes' doubles to the front, in order.
constexpr auto pack_order = [] {
    std::array<std::array<int, 8>, 16> order{};
    for (unsigned chosen = 0; chosen < 16; ++chosen) {
        int to = 0;
        for (int lane = 0; lane < 4; ++lane)
            if (chosen >> lane & 1u) {
                order[chosen][2 * to] = 2 * lane;
                order[chosen][2 * to + 1] = 2 * lane + 1;
                ++to;
            }
    }
    return order;
}();

// The chosen lanes of v written in order from `to`; the rest of the four
// doubles from `to` are overwritten with no meaning.
SPECTROGRAM_LANE_INLINE void pack(Quad v, unsigned chosen, double* to) {
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pack_order[chosen].data()));
    _mm256_storeu_pd(to, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(reinterpret_cast<__m256d>(v)), order)));
}

// Form `from` becomes form `to`, in every quantity stage k reads.
template <int k>
SPECTROGRAM_LANE_INLINE void repeat_form(Forms& forms, std::size_t from, std::size_t to) {
    for (int i = 1; i <= 4; ++i) forms.w[i][to] = forms.w[i][from];
    for (int i = 1; i <= k; ++i) forms.e[i][to] = forms.e[i][from];
    forms.norm_bound[to] = forms.norm_bound[from];
    forms.point[to] = forms.point[from];
}

// Stage k of every form in `forms` (count of them): passes until each form's
// w[k] has converged, the converged forms going to `next` for the stage
// below, the rest packed into whole groups for the next pass. Every form takes
// its passes from iteration 1, as the single point does. Returns the forms in next.
template <int k>
SPECTROGRAM_LANES_TARGET std::size_t settle_stage(Forms& forms, std::size_t count, Forms& next) {
    std::size_t next_count = 0;
    for (int iteration = 1;; ++iteration) {
        // The last group is filled with repeats of the last form, whose lanes are then ignored.
        for (std::size_t p = count; p % lane_points != 0; ++p) repeat_form<k>(forms, count - 1, p);
        std::size_t kept = 0;
        for (std::size_t g = 0; g < count; g += lane_points) {
            Lane w[5];
            Lane e[5];
            for (int i = 1; i <= 4; ++i) w[i] = load(forms.w[i] + g);
            for (int i = 1; i <= k; ++i) e[i] = load(forms.e[i] + g);
            const Lane norm_bound = load(forms.norm_bound + g);
            const Lane point = load(forms.point + g);
            const std::size_t lanes = std::min(lane_points, count - g);
            const auto valid = static_cast<unsigned>((std::uint64_t{1} << lanes) - 1u);
            const unsigned converged = lane_bits(sweep_once<k>(w, e, norm_bound)) & valid;
            const unsigned sweeping = ~converged & valid;
            // Packing in place is safe: a group's writes reach no further than the group itself.
            for (std::size_t q = 0; q < quads; ++q) {
                const unsigned stay = sweeping >> (4 * q) & 15u;
                const unsigned leave = converged >> (4 * q) & 15u;
                for (int i = 1; i <= 4; ++i) {
                    pack(w[i].q[q], stay, forms.w[i] + kept);
                    pack(w[i].q[q], leave, next.w[i] + next_count);
                }
                for (int i = 1; i <= k; ++i) pack(e[i].q[q], stay, forms.e[i] + kept);
                for (int i = 1; i < k; ++i) pack(e[i].q[q], leave, next.e[i] + next_count);
                pack(norm_bound.q[q], stay, forms.norm_bound + kept);
                pack(norm_bound.q[q], leave, next.norm_bound + next_count);
                pack(point.q[q], stay, forms.point + kept);
                pack(point.q[q], leave, next.point + next_count);
                kept += static_cast<std::size_t>(__builtin_popcount(stay));
                next_count += static_cast<std::size_t>(__builtin_popcount(leave));
            }
        }
        count = kept;
        if (count == 0) return next_count;
        if (iteration == 100) fail(failure::NoConvergence{});
    }
}

// The combined values of up to batch_points points.
SPECTROGRAM_LANES_TARGET void combine_batch(std::span<const FourSpectra> points, std::span<double> values) {
    const std::size_t count = points.size();
    Forms first;
    Forms second;
    for (std::size_t g = 0; g < count; g += lane_points) {
        // The last group is filled with repeats of the last point; stage 4 ignores their lanes.
        Lane x[4];
        for (std::size_t q = 0; q < quads; ++q) {
            // Four points' spectra, one point a vector, turned into one spectrum a vector.
            __m256d row[4];
            for (std::size_t p = 0; p < 4; ++p)
                row[p] = _mm256_loadu_pd(points[std::min(g + 4 * q + p, count - 1)].data());
            const __m256d low01 = _mm256_unpacklo_pd(row[0], row[1]);
            const __m256d high01 = _mm256_unpackhi_pd(row[0], row[1]);
            const __m256d low23 = _mm256_unpacklo_pd(row[2], row[3]);
            const __m256d high23 = _mm256_unpackhi_pd(row[2], row[3]);
            x[0].q[q] = reinterpret_cast<Quad>(_mm256_permute2f128_pd(low01, low23, 0x20));
            x[1].q[q] = reinterpret_cast<Quad>(_mm256_permute2f128_pd(high01, high23, 0x20));
            x[2].q[q] = reinterpret_cast<Quad>(_mm256_permute2f128_pd(low01, low23, 0x31));
            x[3].q[q] = reinterpret_cast<Quad>(_mm256_permute2f128_pd(high01, high23, 0x31));
        }
        for (std::size_t p = 0; p < lane_points; ++p) first.point[g + p] = static_cast<double>(g + p);
        Lane a[5][5];
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) a[i][j] = x[j - 1] * x[i - 1];
        Lane w[5];
        Lane e[5];
        const Lane norm_bound = reduce_to_bidiagonal(a, w, e);
        for (std::size_t q = 0; q < quads; ++q) {
            _mm256_storeu_pd(first.norm_bound + g + 4 * q, reinterpret_cast<__m256d>(norm_bound.q[q]));
            for (int i = 1; i <= 4; ++i) {
                _mm256_storeu_pd(first.w[i] + g + 4 * q, reinterpret_cast<__m256d>(w[i].q[q]));
                _mm256_storeu_pd(first.e[i] + g + 4 * q, reinterpret_cast<__m256d>(e[i].q[q]));
            }
        }
    }
    std::size_t forms = settle_stage<4>(first, count, second);
    forms = settle_stage<3>(second, forms, first);
    forms = settle_stage<2>(first, forms, second);
    forms = settle_stage<1>(second, forms, first);
    // The largest of w[1..4], scanned in order with a strict test.
    for (std::size_t f = 0; f < forms; ++f) {
        double largest = first.w[1][f];
        for (int i = 2; i <= 4; ++i)
            if (first.w[i][f] > largest) largest = first.w[i][f];
        values[static_cast<std::size_t>(first.point[f])] = largest;
    }
}

}  // namespace

SPECTROGRAM_LANES_TARGET void combined_values_in_lanes(std::span<const FourSpectra> points,
                                                   std::span<double> values) {
    for (std::size_t next = 0; next < points.size(); next += batch_points) {
        const std::size_t count = std::min(batch_points, points.size() - next);
        combine_batch(points.subspan(next, count), values.subspan(next, count));
    }
}

}  // namespace dnaspec

#undef SPECTROGRAM_LANE_INLINE

#endif
