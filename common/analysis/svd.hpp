#pragma once
// Singular value decomposition of small dense matrices: Householder reduction
// to bidiagonal form, then implicit-shift QR sweeps. Every array is addressed
// from position 1; row 0, column 0 and position 0 are never read or written.

#include <array>
#include <span>

namespace dnaspec {

using SvdMatrix = std::array<std::array<double, 6>, 6>;  // rows of 6 doubles, addressed from [1][1]
using SvdVector = std::array<double, 6>;                 // addressed from [1]

// sqrt(a*a + b*b), formed from the ratio of the smaller magnitude to the larger
// so that it neither overflows nor underflows where the result is representable.
double stable_hypot(double a, double b);

// Full decomposition A = U diag(w) V^T; matrix becomes U. row_count and column_count at most 5.
// w (each >= 0, unsorted) and V (not transposed) fill positions 1..column_count; superdiagonal
// is work space. Throws RunFailure when a singular value has not converged in 100 iterations.
// Divisions go through one reciprocal per divisor, except where a divisor is so small that its
// reciprocal overflows: those divide directly, so tiny values stay tiny and finite.
void svdcmp(SvdMatrix& matrix, int row_count, int column_count, SvdVector& singular_values, SvdMatrix& right_vectors,
            SvdVector& superdiagonal);

// Exactly the operations of svdcmp that produce w (no U, no V): bit-for-bit the same singular values, faster.
// matrix and superdiagonal are left as work space; fails as svdcmp does.
void singular_values_only(SvdMatrix& matrix, int row_count, int column_count, SvdVector& singular_values,
                          SvdVector& superdiagonal);

// The combined value of four base spectra: the largest singular value of x x^T (scan 1..4, strict >),
// computed through singular_values_only, so bit-for-bit what svdcmp gives.
double combined_spectrum_value(double x1, double x2, double x3, double x4);

using FourSpectra = std::array<double, 4>;  // x1..x4: the A, C, G and T spectra of one point

// The same value through the whole of svdcmp, U and V included: the
// straightforward evaluation that combined_spectrum_value must match.
double combined_value_by_svdcmp(double x1, double x2, double x3, double x4);

}  // namespace dnaspec
