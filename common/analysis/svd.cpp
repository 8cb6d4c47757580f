// Longer than most: the decomposition is one algorithm (reduction, sweeps,
// ordering) whose steps run in this order for the bits the pictures hold.

#include "analysis/svd.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "base/run_failure.hpp"

// The singular values are fixed to the last bit, which needs every operation
// rounded to double on its own; wider intermediates would change them.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use wider intermediates");

namespace dnaspec {
namespace {

// |a| carrying the sign of b, with b = -0 counting as positive.
double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// x is negligible when adding its magnitude to the norm bound changes nothing.
bool negligible(double x, double norm_bound) { return std::fabs(x) + norm_bound == norm_bound; }

// Division by d as the product with d's reciprocal, computed once for many
// quotients, which is what fixes the bits. Where d is so small that its
// reciprocal overflows, the true quotient stands in, so a column of rounding
// residue gives residue rather than infinity.
class Reciprocal {
public:
    explicit Reciprocal(double d) : d_(d), inverse_(1.0 / d), divide_(std::isinf(inverse_) && d != 0.0) {}
    double times(double x) const { return divide_ ? x / d_ : x * inverse_; }

private:
    double d_;
    double inverse_;
    bool divide_;
};

// Plane rotation of columns c1 and c2 over rows 1..rows.
void rotate_columns(SvdMatrix& x, int rows, int c1, int c2, double cs, double sn) {
    for (int r = 1; r <= rows; ++r) {
        const double a = x[r][c1];
        const double b = x[r][c2];
        x[r][c1] = a * cs + b * sn;
        x[r][c2] = b * cs - a * sn;
    }
}

// Householder reduction of a to upper bidiagonal form: diagonal in w,
// superdiagonal in e, returning the norm bound. The reflectors stay in a;
// their final rescaling is only read by the accumulation of U and V, so it
// is done only when those are wanted.
// Dim is int, or std::integral_constant for the renderer's fixed 4 x 4 case:
// the same operations in the same order, with loop bounds known at compile time.
template <bool keep_reflectors, class Dim>
double reduce_to_bidiagonal(SvdMatrix& a, Dim m, Dim n, SvdVector& w, SvdVector& e) {
    double g = 0.0;
    double scale = 0.0;
    double norm_bound = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        e[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
            if (scale != 0.0) {
                const Reciprocal per_scale(scale);
                for (int k = i; k <= m; ++k) {
                    a[k][i] = per_scale.times(a[k][i]);
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                g = -sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                const double inv_h = 1.0 / h;
                for (int j = l; j <= n; ++j) {
                    double t = 0.0;
                    for (int k = i; k <= m; ++k) t += a[k][i] * a[k][j];
                    const double factor = t * inv_h;
                    for (int k = i; k <= m; ++k) a[k][j] += factor * a[k][i];
                }
                if constexpr (keep_reflectors)
                    for (int k = i; k <= m; ++k) a[k][i] = scale * a[k][i];
            }
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                const Reciprocal per_scale(scale);
                for (int k = l; k <= n; ++k) {
                    a[i][k] = per_scale.times(a[i][k]);
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                const double inv_h = 1.0 / h;
                for (int k = l; k <= n; ++k) e[k] = a[i][k] * inv_h;
                for (int j = l; j <= m; ++j) {
                    double t = 0.0;
                    for (int k = l; k <= n; ++k) t += a[j][k] * a[i][k];
                    for (int k = l; k <= n; ++k) a[j][k] += t * e[k];
                }
                if constexpr (keep_reflectors)
                    for (int k = l; k <= n; ++k) a[i][k] = scale * a[i][k];
            }
        }
        norm_bound = std::max(norm_bound, std::fabs(w[i]) + std::fabs(e[i]));
    }
    return norm_bound;
}

// V = product of the right-hand reflectors kept in the rows of a.
void accumulate_right(const SvdMatrix& a, int n, const SvdVector& e, SvdMatrix& v) {
    double g = 0.0;
    int l = n + 1;
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0) {
                const Reciprocal per_g(g);
                for (int j = l; j <= n; ++j) v[j][i] = per_g.times(a[i][j] / a[i][l]);
                for (int j = l; j <= n; ++j) {
                    double t = 0.0;
                    for (int k = l; k <= n; ++k) t += a[i][k] * v[k][j];
                    for (int k = l; k <= n; ++k) v[k][j] += t * v[k][i];
                }
            }
            for (int j = l; j <= n; ++j) {
                v[j][i] = 0.0;
                v[i][j] = 0.0;
            }
        }
        v[i][i] = 1.0;
        g = e[i];
        l = i;
    }
}

// a becomes U = product of the left-hand reflectors kept in its columns.
void accumulate_left(SvdMatrix& a, int m, int n, const SvdVector& w) {
    for (int i = std::min(m, n); i >= 1; --i) {
        const int l = i + 1;
        double g = w[i];
        for (int j = l; j <= n; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            const Reciprocal per_g(g);
            for (int j = l; j <= n; ++j) {
                double t = 0.0;
                for (int k = l; k <= m; ++k) t += a[k][i] * a[k][j];
                const double f = per_g.times(t / a[i][i]);
                for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j <= m; ++j) a[j][i] = per_g.times(a[j][i]);
        } else {
            for (int j = i; j <= m; ++j) a[j][i] = 0.0;
        }
        a[i][i] = a[i][i] + 1.0;
    }
}

// QR sweeps that drive the superdiagonal e to zero, leaving the singular
// values in w. The rotations are applied to u (m rows) and v (n rows) only
// when the vectors are wanted; w and e never depend on them.
template <bool with_vectors, class Dim>
void diagonalise(SvdVector& w, SvdVector& e, Dim m, Dim n, double norm_bound, [[maybe_unused]] SvdMatrix* u,
                 [[maybe_unused]] SvdMatrix* v) {
    for (int k = n; k >= 1; --k) {
        for (int iteration = 1;; ++iteration) {
            // e[1] is always 0, so the search ends at l = 1 at the latest. Ending
            // it there by the loop bound rather than by testing e[1] keeps w[0]
            // and column 0 out of reach whatever infinities or NaNs have done
            // to the norm bound.
            int l = k;
            bool cancel = false;
            for (; l > 1; --l) {
                if (negligible(e[l], norm_bound)) break;
                if (negligible(w[l - 1], norm_bound)) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // w[l - 1] is negligible: rotate e[l..k] away against it.
                [[maybe_unused]] const int p = l - 1;
                double cs = 0.0;
                double sn = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = sn * e[i];
                    e[i] = cs * e[i];
                    if (negligible(f, norm_bound)) break;
                    const double g = w[i];
                    double h = stable_hypot(f, g);
                    w[i] = h;
                    const Reciprocal per_h(h);
                    cs = per_h.times(g);
                    sn = -per_h.times(f);
                    if constexpr (with_vectors) rotate_columns(*u, m, p, i, cs, sn);
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    if constexpr (with_vectors)
                        for (int r = 1; r <= n; ++r) (*v)[r][k] = -(*v)[r][k];
                }
                break;
            }
            if (iteration == 100) fail(failure::NoConvergence{});

            // Shift from the trailing 2 x 2 block.
            double x = w[l];
            double y = w[k - 1];
            double g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = stable_hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * (y / (f + sign(g, f)) - h)) / x;

            double cs = 1.0;
            double sn = 1.0;
            for (int j = l; j <= k - 1; ++j) {
                const int i = j + 1;
                g = e[i];
                y = w[i];
                h = sn * g;
                g = cs * g;
                z = stable_hypot(f, h);
                e[j] = z;
                const Reciprocal per_z(z);
                cs = per_z.times(f);
                sn = per_z.times(h);
                f = x * cs + g * sn;
                g = g * cs - x * sn;
                h = y * sn;
                y = y * cs;
                if constexpr (with_vectors) rotate_columns(*v, n, j, i, cs, sn);
                z = stable_hypot(f, h);
                w[j] = z;
                // A zero radius keeps the previous rotation.
                if (z != 0.0) {
                    const Reciprocal per_radius(z);
                    cs = per_radius.times(f);
                    sn = per_radius.times(h);
                }
                f = cs * g + sn * y;
                x = cs * y - sn * g;
                if constexpr (with_vectors) rotate_columns(*u, m, j, i, cs, sn);
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
}

// The operations of svdcmp that produce w, and no others.
template <class Dim>
void reduce_and_diagonalise(SvdMatrix& a, Dim m, Dim n, SvdVector& w, SvdVector& e) {
    const double norm_bound = reduce_to_bidiagonal<false>(a, m, n, w, e);
    diagonalise<false>(w, e, m, n, norm_bound, nullptr, nullptr);
}

SvdMatrix outer_product(const std::array<double, 4>& x) {
    SvdMatrix matrix{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) matrix[i][j] = x[j - 1] * x[i - 1];
    return matrix;
}

double largest_of_four(const SvdVector& w) {
    double largest = w[1];
    for (int i = 2; i <= 4; ++i)
        if (w[i] > largest) largest = w[i];
    return largest;
}

}  // namespace

double stable_hypot(double a, double b) {
    const double p = std::fabs(a);
    const double q = std::fabs(b);
    if (p > q) {
        const double ratio = q / p;
        return p * std::sqrt(1.0 + ratio * ratio);
    }
    if (q == 0.0) return 0.0;
    const double ratio = p / q;
    return q * std::sqrt(1.0 + ratio * ratio);
}

void svdcmp(SvdMatrix& matrix, int row_count, int column_count, SvdVector& singular_values, SvdMatrix& right_vectors,
            SvdVector& superdiagonal) {
    const double norm_bound =
        reduce_to_bidiagonal<true, int>(matrix, row_count, column_count, singular_values, superdiagonal);
    accumulate_right(matrix, column_count, superdiagonal, right_vectors);
    accumulate_left(matrix, row_count, column_count, singular_values);
    diagonalise<true, int>(singular_values, superdiagonal, row_count, column_count, norm_bound, &matrix,
                           &right_vectors);
}

void singular_values_only(SvdMatrix& matrix, int row_count, int column_count, SvdVector& singular_values,
                          SvdVector& superdiagonal) {
    reduce_and_diagonalise(matrix, row_count, column_count, singular_values, superdiagonal);
}

double combined_value_by_svdcmp(double x1, double x2, double x3, double x4) {
    SvdMatrix matrix = outer_product({x1, x2, x3, x4});
    SvdMatrix right_vectors;
    SvdVector singular_values;
    SvdVector superdiagonal;
    svdcmp(matrix, 4, 4, singular_values, right_vectors, superdiagonal);
    return largest_of_four(singular_values);
}

double combined_spectrum_value(double x1, double x2, double x3, double x4) {
    SvdMatrix matrix = outer_product({x1, x2, x3, x4});
    SvdVector singular_values;
    SvdVector superdiagonal;
    constexpr std::integral_constant<int, 4> four;
    reduce_and_diagonalise(matrix, four, four, singular_values, superdiagonal);
    return largest_of_four(singular_values);
}

}  // namespace dnaspec
