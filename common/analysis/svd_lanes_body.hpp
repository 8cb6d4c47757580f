// The lanes' decomposition, written once for every lane width: svd.cpp's
// algorithm step for step, with the packing of points between passes.
// Longer than most, as svd.cpp is, and kept whole like it.
//
// Included inside namespace dnaspec by each width's source, after it has
// defined its lane layer in the unnamed namespace:
//   SPECTROGRAM_LANE_INLINE     its target, always inlined;
//   SPECTROGRAM_LANE_FUNCTION   its target, for the functions called once a pass;
//   SPECTROGRAM_LANE_ENTRY      the name of its entry point in svd_lanes.hpp;
//   Vector                      a vector of vector_doubles doubles (a GCC vector type);
//   vectors, vector_doubles, lane_points = vectors * vector_doubles;
//   Lane { Vector q[vectors]; } and Mask, one truth a lane;
//   the comparisons == != < <= > >= of two lanes, giving a Mask, with C++'s
//   meaning for NaNs; &, | and ~ of masks; no_lanes(); any(Mask);
//   lane_bits(Mask), a std::uint64_t with bit p set where lane p's truth is;
//   lane_abs, lane_sqrt, select(m, a, b) (a where m holds, b elsewhere);
//   load(from) and store(to, v) of lane_points doubles, unaligned (a copy
//   through memcpy goes by way of the stack);
//   pack(v, chosen, to), which writes the lanes of v whose bits are set in
//   chosen (the lowest vector_doubles bits) in order from `to`, and writes
//   nothing beyond to + vector_doubles;
//   load_spectra(group, x), the four spectra of lane_points points, one
//   spectrum a lane.
// Every operation on a Lane is issued on each of its vectors independently,
// so one vector's square roots and divisions run while the others wait for
// theirs. Every helper is inlined into the entry point, so no call passes a vector.

namespace {

static_assert(lane_points == vectors * vector_doubles && lane_points <= 64);

#define SPECTROGRAM_LANE_ARITHMETIC(op)                                                   \
    SPECTROGRAM_LANE_INLINE Lane operator op(Lane a, Lane b) {                            \
        Lane r;                                                                           \
        for (std::size_t i = 0; i < vectors; ++i) r.q[i] = a.q[i] op b.q[i];              \
        return r;                                                                         \
    }                                                                                     \
    /* A number times or over a lane, as in 2 h y and 1 / d. */                           \
    SPECTROGRAM_LANE_INLINE Lane operator op(double a, Lane b) {                          \
        Lane r;                                                                           \
        for (std::size_t i = 0; i < vectors; ++i) r.q[i] = (a - Vector{}) op b.q[i];      \
        return r;                                                                         \
    }
SPECTROGRAM_LANE_ARITHMETIC(+)
SPECTROGRAM_LANE_ARITHMETIC(-)
SPECTROGRAM_LANE_ARITHMETIC(*)
SPECTROGRAM_LANE_ARITHMETIC(/)
#undef SPECTROGRAM_LANE_ARITHMETIC

SPECTROGRAM_LANE_INLINE Lane operator-(Lane a) {
    for (Vector& q : a.q) q = -q;
    return a;
}
SPECTROGRAM_LANE_INLINE Lane& operator+=(Lane& a, Lane b) { return a = a + b; }
SPECTROGRAM_LANE_INLINE Mask& operator&=(Mask& a, Mask b) { return a = a & b; }
SPECTROGRAM_LANE_INLINE Mask& operator|=(Mask& a, Mask b) { return a = a | b; }

SPECTROGRAM_LANE_INLINE Lane splat(double d) {
    Lane r;
    for (Vector& q : r.q) q = d - Vector{};
    return r;
}

// Lane indices (a split point l, a step j) are small whole numbers held as
// doubles, compared exactly.
SPECTROGRAM_LANE_INLINE Lane splat_index(int i) { return splat(i); }

// |a| carrying the sign of b, with b = -0 counting as positive.
SPECTROGRAM_LANE_INLINE Lane sign(Lane a, Lane b) {
    const Lane magnitude = lane_abs(a);
    return select(b >= splat(0.0), magnitude, -magnitude);
}

// Division by d through its reciprocal, or by a true division in the lanes
// where that reciprocal overflows: Reciprocal in svd.cpp.
class LaneReciprocal {
public:
    SPECTROGRAM_LANE_INLINE explicit LaneReciprocal(Lane d)
        : d_(d),
          inverse_(1.0 / d),
          divide_((lane_abs(inverse_) == splat(__builtin_inf())) & (d != splat(0.0))),
          any_divide_(any(divide_)) {}
    SPECTROGRAM_LANE_INLINE Lane times(Lane x) const {
        return any_divide_ ? select(divide_, x / d_, x * inverse_) : x * inverse_;
    }

private:
    Lane d_;
    Lane inverse_;
    Mask divide_;
    bool any_divide_;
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
// takes its sign and is left as it is, the others take one sweep. Reads and
// writes w[1..k] and e[1..k] only. Returns the converged lanes.
template <int k>
SPECTROGRAM_LANE_INLINE Mask sweep_once(Lane (&w)[5], Lane (&e)[5], Lane norm_bound) {
    Lane l = splat_index(1);
    Mask cancel = no_lanes();
    Mask found = no_lanes();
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
    alignas(sizeof(Vector)) double w[5][batch_room];
    alignas(sizeof(Vector)) double e[5][batch_room];
    alignas(sizeof(Vector)) double norm_bound[batch_room];
    alignas(sizeof(Vector)) double point[batch_room];
};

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
SPECTROGRAM_LANE_FUNCTION std::size_t settle_stage(Forms& forms, std::size_t count, Forms& next) {
    constexpr unsigned vector_lanes = (1u << vector_doubles) - 1u;
    std::size_t next_count = 0;
    for (int iteration = 1;; ++iteration) {
        // The last group is filled with repeats of the last form, whose lanes are then ignored.
        for (std::size_t p = count; p % lane_points != 0; ++p) repeat_form<k>(forms, count - 1, p);
        std::size_t kept = 0;
        for (std::size_t g = 0; g < count; g += lane_points) {
            Lane w[5];
            Lane e[5];
            for (int i = 1; i <= k; ++i) w[i] = load(forms.w[i] + g);
            for (int i = 1; i <= k; ++i) e[i] = load(forms.e[i] + g);
            const Lane norm_bound = load(forms.norm_bound + g);
            const std::size_t lanes = std::min(lane_points, count - g);
            const std::uint64_t valid = ~std::uint64_t{0} >> (64 - lanes);
            const std::uint64_t converged = lane_bits(sweep_once<k>(w, e, norm_bound)) & valid;
            // What the pass leaves as it was is read only now, so that it
            // holds no registers through the sweep.
            for (int i = k + 1; i <= 4; ++i) w[i] = load(forms.w[i] + g);
            const Lane point = load(forms.point + g);
            const std::uint64_t sweeping = ~converged & valid;
            // Packing in place is safe: a group's writes reach no further than the group itself.
            for (std::size_t q = 0; q < vectors; ++q) {
                const auto stay = static_cast<unsigned>(sweeping >> (vector_doubles * q) & vector_lanes);
                const auto leave = static_cast<unsigned>(converged >> (vector_doubles * q) & vector_lanes);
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
SPECTROGRAM_LANE_FUNCTION void combine_batch(std::span<const FourSpectra> points, std::span<double> values) {
    const std::size_t count = points.size();
    Forms first;
    Forms second;
    for (std::size_t g = 0; g < count; g += lane_points) {
        // A last group short of points is filled with repeats of the last
        // point; stage 4 ignores their lanes.
        std::array<FourSpectra, lane_points> filled;
        const FourSpectra* group = points.data() + g;
        if (count - g < lane_points) {
            for (std::size_t p = 0; p < lane_points; ++p) filled[p] = points[std::min(g + p, count - 1)];
            group = filled.data();
        }
        Lane x[4];
        load_spectra(group, x);
        for (std::size_t p = 0; p < lane_points; ++p) first.point[g + p] = static_cast<double>(g + p);
        Lane a[5][5];
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) a[i][j] = x[j - 1] * x[i - 1];
        Lane w[5];
        Lane e[5];
        const Lane norm_bound = reduce_to_bidiagonal(a, w, e);
        store(first.norm_bound + g, norm_bound);
        for (int i = 1; i <= 4; ++i) {
            store(first.w[i] + g, w[i]);
            store(first.e[i] + g, e[i]);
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

// Any number of points, a batch at a time.
SPECTROGRAM_LANE_FUNCTION void SPECTROGRAM_LANE_ENTRY(std::span<const FourSpectra> points, std::span<double> values) {
    for (std::size_t next = 0; next < points.size(); next += batch_points) {
        const std::size_t count = std::min(batch_points, points.size() - next);
        combine_batch(points.subspan(next, count), values.subspan(next, count));
    }
}

#undef SPECTROGRAM_LANE_INLINE
#undef SPECTROGRAM_LANE_FUNCTION
#undef SPECTROGRAM_LANE_ENTRY
