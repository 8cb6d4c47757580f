/*
 * Tests a singular value decomposition, its values-only variant and the single number the renderer
 * takes from it for four spectra, computed one point at a time or in batches. Known matrices pin
 * down values and their order, random ones check reconstruction and orthonormal factors, and the
 * faster routes are then held to the full decomposition's exact bits. Arrays count from 1 and the
 * routines overwrite their input, so helpers such as decompose work on copies. Arrays filled with
 * a marker show stray reads and writes, and input that is not finite must end in a RunFailure.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/lanes.hpp"
#include "base/run_failure.hpp"
#include "analysis/combination.hpp"
#include "analysis/svd.hpp"
#include "analysis/svd_lanes.hpp"
#include "combination_points.hpp"

namespace dnaspec {
namespace {

// 2^-52, the distance from 1 to the next double. Tolerances written as multiples of it scale with
// rounding error.
constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Holds A = U diag(w) V^T. Row, column and element 0 are unused, and everything starts at zero.
struct Decomposition {
    SvdMatrix u{};
    SvdVector w{};
    SvdMatrix v{};
};

// Moves rows written from 0 to the arrays' 1-based positions. The arrays are 6 x 6 with index 0
// unused, so 5 x 5 is the largest matrix that fits.
SvdMatrix from_rows(const std::vector<std::vector<double>>& rows) {
    SvdMatrix a{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) a[i + 1][j + 1] = rows[i][j];
    return a;
}

// svdcmp replaces its matrix argument with U, so the input is copied into d.u first and a stays as
// it was. The work vector e is dropped afterwards.
Decomposition decompose(const SvdMatrix& a, int m, int n) {
    Decomposition d;
    d.u = a;
    SvdVector e{};
    svdcmp(d.u, m, n, d.w, d.v, e);
    return d;
}

// The renderer's matrix: row i is (x1, x2, x3, x4) scaled by xi.
SvdMatrix outer_product(const std::array<double, 4>& x) {
    // Every row is a multiple of x, so the matrix has rank one and a single nonzero singular
    // value, the sum of the squares. For 1, 2, 3, 4 the second row is 2, 4, 6, 8 and the value is
    // 30.
    SvdMatrix a{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) a[i][j] = x[j - 1] * x[i - 1];
    return a;
}

// Position of the largest of w[1..4], the first of equal values winning.
int largest_position(const SvdVector& w) {
    // When all four values are zero nothing exceeds the first, so the answer is 1, as the all_zero
    // case expects.
    int best = 1;
    for (int i = 2; i <= 4; ++i)
        if (w[i] > w[best]) best = i;
    return best;
}

// Stricter than ==: it tells 0 from -0, and it accepts two NaNs of the same payload, which ==
// never does.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The sign goes into the vectors because singular values are not negative: the second element is
// -1 * 2 * 1 = -2 and the first is -1 * 3 * -1 = 3. EXPECT_EQ takes -0 for 0, so the signs of the
// zeros are not checked.
TEST(Svdcmp, NegativeDiagonalValueComesOutPositiveThroughV) {
    const Decomposition d = decompose(from_rows({{3, 0}, {0, -2}}), 2, 2);
    EXPECT_EQ(d.w[1], 3.0);
    EXPECT_EQ(d.w[2], 2.0);
    const double u[2][2] = {{-1, 0}, {0, -1}};
    const double v[2][2] = {{-1, 0}, {0, 1}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(d.u[i + 1][j + 1], u[i][j]) << "U[" << i + 1 << "][" << j + 1 << "]";
            EXPECT_EQ(d.v[i + 1][j + 1], v[i][j]) << "V[" << i + 1 << "][" << j + 1 << "]";
        }
}

// The values are not sorted by size: 2, 5, 1 come out where 2, -5, 1 stood. Code that wants the
// largest has to search for it.
TEST(Svdcmp, DiagonalValuesKeepTheirPositions) {
    const Decomposition d = decompose(from_rows({{2, 0, 0}, {0, -5, 0}, {0, 0, 1}}), 3, 3);
    EXPECT_EQ(d.w[1], 2.0);
    EXPECT_EQ(d.w[2], 5.0);
    EXPECT_EQ(d.w[3], 1.0);
}

// The rows must be of equal length and at least one must be given, since the column count is read
// from the first.
struct KnownCase {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::vector<double> expected;  // w[1..n] in the order the routine leaves them
};

// GoogleTest finds this overload through the argument's namespace, so it has to stand beside its
// type. The leading :: is needed because within dnaspec a plain testing means the project's own
// helpers.
void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.rows); }

// The expected squares are the eigenvalues of A^T A. For the 2 x 2 matrix its trace is 30 and its
// determinant 4, giving 15 -+ sqrt(221); for the 3 x 2 one they are 91 and 24, giving (91 -+
// sqrt(8185)) / 2.
class KnownSingularValues : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownSingularValues, ComeOutInTheirOrder) {
    const KnownCase& c = GetParam();
    const int m = static_cast<int>(c.rows.size());
    const int n = static_cast<int>(c.rows[0].size());
    const Decomposition d = decompose(from_rows(c.rows), m, n);
    for (int j = 1; j <= n; ++j) EXPECT_NEAR(d.w[j], c.expected[j - 1], 1e-13) << "w[" << j << "]";
}

// Exact values: sqrt(15 -+ sqrt(221)) are 0.3659662 and 5.4649857; sqrt((91 -+ sqrt(8185)) / 2)
// are 0.5143006 and 9.5255181.
INSTANTIATE_TEST_SUITE_P(
    Matrices, KnownSingularValues,
    ::testing::Values(KnownCase{"square_smaller_first",
                                {{1, 2}, {3, 4}},
                                {std::sqrt(15 - std::sqrt(221.0)), std::sqrt(15 + std::sqrt(221.0))}},
                      KnownCase{"three_by_two",
                                {{1, 2}, {3, 4}, {5, 6}},
                                {std::sqrt((91 - std::sqrt(8185.0)) / 2), std::sqrt((91 + std::sqrt(8185.0)) / 2)}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A scale so small that its reciprocal overflows must still give the tiny
// value, with finite vectors, not infinity.
TEST(Svdcmp, SubnormalScaleGivesItsOwnValue) {
    // The reciprocals of 1e-310 and 1e-320 exceed the largest double, about 1.8e308, while that of
    // 1e-300 still fits, so both sides of the limit are tried. For a negative value the product of
    // the vectors is -1, hence the absolute value.
    for (const double value : {1e-310, -1e-320, -1e-300}) {
        const Decomposition d = decompose(from_rows({{value}}), 1, 1);
        EXPECT_DOUBLE_EQ(d.w[1], std::fabs(value)) << value;
        EXPECT_DOUBLE_EQ(std::fabs(d.u[1][1] * d.v[1][1]), 1.0) << value;
    }
    // The tiny value must survive beside a value of ordinary size, neither rounded away nor taken
    // for zero.
    const Decomposition d = decompose(from_rows({{3e-310, 0}, {0, 1}}), 2, 2);
    EXPECT_EQ(d.w[1], 3e-310);
    EXPECT_EQ(d.w[2], 1.0);
}

// A tolerance of 0 demands the exact value. largest_at is the position in w, counted from 1, where
// the largest value must come out.
struct RankOneCase {
    const char* name;
    std::array<double, 4> x;
    std::array<double, 4> expected;
    double tolerance;
    int largest_at;
};

void PrintTo(const RankOneCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.x); }

class RendererMatrix : public ::testing::TestWithParam<RankOneCase> {};

TEST_P(RendererMatrix, SingularValuesAndCombinedValue) {
    const RankOneCase& c = GetParam();
    const Decomposition d = decompose(outer_product(c.x), 4, 4);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(d.w[j], c.expected[j - 1], c.tolerance) << "w[" << j << "]";
    EXPECT_EQ(largest_position(d.w), c.largest_at);
    // The combined value must be the very double the full decomposition leaves at that position,
    // not merely one close to the sum of squares.
    EXPECT_TRUE(same_bits(combined_spectrum_value(c.x[0], c.x[1], c.x[2], c.x[3]), d.w[c.largest_at]));
}

// With only the first spectrum nonzero the matrix is already diagonal and its value stays at
// position 1. In the two cases with four nonzero spectra it comes out at position 2. The first
// tolerance, 8 * 30 * eps, is about 5e-14.
INSTANTIATE_TEST_SUITE_P(Spectra, RendererMatrix,
                         ::testing::Values(
                             // 30 only to within rounding, with a residue of about 1e-15 left at position 1.
                             RankOneCase{"one_two_three_four", {1, 2, 3, 4}, {0, 30, 0, 0}, 8 * 30 * eps, 2},
                             RankOneCase{"all_ones", {1, 1, 1, 1}, {0, 4, 0, 0}, 0.0, 2},
                             RankOneCase{"only_first_half", {0.5, 0, 0, 0}, {0.25, 0, 0, 0}, 0.0, 1},
                             RankOneCase{"only_first_two", {2, 0, 0, 0}, {4, 0, 0, 0}, 0.0, 1},
                             RankOneCase{"all_zero", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0, 1}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Shows why the largest value has to be looked for: the first position holds a nonzero leftover of
// rounding, so neither taking w[1] nor taking the first nonzero value would give 30.
TEST(Svdcmp, OneTwoThreeFourLeavesOnlyARoundingResidueBesideThirty) {
    const Decomposition d = decompose(outer_product({1, 2, 3, 4}), 4, 4);
    EXPECT_GT(d.w[1], 0.0);
    EXPECT_LT(d.w[1], 1e-14);
    EXPECT_EQ(d.w[3], 0.0);
    EXPECT_EQ(d.w[4], 0.0);
}

struct HypotCase {
    double a, b, expected;
};

void PrintTo(const HypotCase& c, std::ostream* os) {
    *os << "a " << c.a << ", b " << c.b << ", expected " << c.expected;
}

class StableHypot : public ::testing::TestWithParam<HypotCase> {};

// Compared exactly, without a tolerance. A plain sqrt(a * a + b * b) would give infinity for the
// pair of 1e300, whose squares overflow, and 0 for the pair of 1e-300, whose squares vanish.
TEST_P(StableHypot, Value) {
    const HypotCase& c = GetParam();
    EXPECT_EQ(stable_hypot(c.a, c.b), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StableHypot,
    ::testing::Values(HypotCase{3, 4, 5}, HypotCase{4, 3, 5}, HypotCase{0, 0, 0}, HypotCase{-5, 0, 5},
                      HypotCase{0, -7, 7},
                      // Ratio 1 on both branches: sqrt(2) times the magnitude, no overflow or underflow.
                      HypotCase{1e300, -1e300, 1e300 * std::sqrt(2.0)},
                      HypotCase{-1e-300, 1e-300, 1e-300 * std::sqrt(2.0)},
                      // A ratio whose square underflows leaves the larger magnitude unchanged.
                      HypotCase{1e-200, 1e200, 1e200}),
    [](const ::testing::TestParamInfo<HypotCase>& test_info) {
        const std::string a = testing::value_name(test_info.param.a);
        return "a" + a + "_b" + testing::value_name(test_info.param.b);
    });

// Random matrices of the kinds that exercise the routine's branches.
enum class Kind { uniform, huge, tiny, rank_deficient, zero_column, small_integers };

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::uniform: return "uniform";
        case Kind::huge: return "huge";
        case Kind::tiny: return "tiny";
        case Kind::rank_deficient: return "rank_deficient";
        case Kind::zero_column: return "zero_column";
        case Kind::small_integers: return "small_integers";
    }
    return "";
}

void PrintTo(Kind kind, std::ostream* os) { *os << kind_name(kind); }

// Fills [1..m][1..n] and leaves the rest zero. The kinds other than small_integers start from
// uniform values in -1 to 1 and are then altered. A rank_deficient request with a single column is
// left as uniform.
SvdMatrix random_matrix(std::mt19937_64& rng, int m, int n, Kind kind) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    SvdMatrix a{};
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = kind == Kind::small_integers ? small(rng) : unit(rng);
    if (kind == Kind::huge || kind == Kind::tiny) {
        // Large enough to strain the scaling, yet the squares, around 1e200 and 1e-200, still fit
        // a double, so the test can form the Frobenius norm directly.
        const double factor = kind == Kind::huge ? 1e100 : 1e-100;
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) a[i][j] *= factor;
    } else if (kind == Kind::rank_deficient && n > 1) {
        // The last column repeats a combination of the first two (or a multiple of the first).
        const double c1 = unit(rng);
        // With two columns, column 2 is also the one being overwritten. A factor of zero keeps it
        // out of the sum, and the column becomes a multiple of the first.
        const double c2 = n > 2 ? unit(rng) : 0.0;
        for (int i = 1; i <= m; ++i) a[i][n] = c1 * a[i][1] + c2 * a[i][2];
    } else if (kind == Kind::zero_column) {
        const int zero = std::uniform_int_distribution<int>(1, n)(rng);
        for (int i = 1; i <= m; ++i) a[i][zero] = 0.0;
    }
    return a;
}

// Turns over the whole 6 x 6 array, unused row and column included, so the result is indexed from
// 1 as well and works for any shape.
SvdMatrix transposed(const SvdMatrix& x) {
    SvdMatrix t{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) t[j][i] = x[i][j];
    return t;
}

// Largest deviation of X^T X from the identity, X being rows x columns.
double deviation_from_orthonormal(const SvdMatrix& x, int rows, int columns) {
    // Compares the dot product of each pair of columns with 1 on the diagonal and 0 off it. To
    // test rows instead, callers pass the transposed matrix with the two sizes exchanged.
    double worst = 0.0;
    for (int p = 1; p <= columns; ++p)
        for (int q = 1; q <= columns; ++q) {
            double dot = 0.0;
            for (int i = 1; i <= rows; ++i) dot += x[i][p] * x[i][q];
            worst = std::max(worst, std::fabs(dot - (p == q ? 1.0 : 0.0)));
        }
    return worst;
}

struct Shape {
    int m, n;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.m << " x " << s.n; }

class DecompositionProperties : public ::testing::TestWithParam<std::tuple<Shape, Kind>> {};

TEST_P(DecompositionProperties, ReconstructsWithOrthonormalFactors) {
    const auto [shape, kind] = GetParam();
    const int m = shape.m;
    const int n = shape.n;
    // Gives each shape and kind its own repeatable seed: n is at most 5 and the kind at most 5, so
    // the three parts cannot run into one another. 4 x 2 with kind 3 gives 4023.
    std::mt19937_64 rng(1000 * m + 10 * n + static_cast<int>(kind));
    for (int trial = 0; trial < 300; ++trial) {
        const SvdMatrix a = random_matrix(rng, m, n, kind);
        const Decomposition d = decompose(a, m, n);

        // Backward-stable bounds, a few units of roundoff per dimension.
        const double tolerance = 8 * std::max(m, n) * eps;
        // The reconstruction error is judged relative to the matrix's own size, so one bound
        // serves huge and tiny alike. For a zero matrix the bound is 0 and the product must be
        // exactly zero.
        double frobenius = 0.0;
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) frobenius += a[i][j] * a[i][j];
        frobenius = std::sqrt(frobenius);
        double reconstruction = 0.0;
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= n; ++j) {
                double sum = 0.0;
                // One element of U diag(w) V^T. V is stored untransposed, hence d.v[j][k] with the
                // column of A first.
                for (int k = 1; k <= n; ++k) sum += d.u[i][k] * d.w[k] * d.v[j][k];
                reconstruction = std::max(reconstruction, std::fabs(sum - a[i][j]));
            }
        EXPECT_LE(reconstruction, tolerance * frobenius) << "trial " << trial;

        // U (m x n) has orthonormal columns when m >= n and orthonormal rows when m < n.
        const double u_deviation =
            m >= n ? deviation_from_orthonormal(d.u, m, n) : deviation_from_orthonormal(transposed(d.u), n, m);
        // In a wide matrix the n columns of U lie in only m dimensions and cannot all be
        // orthonormal, so its rows are tested. Rank-deficient matrices are held to this too, so
        // the vectors belonging to zero values must still be unit vectors.
        EXPECT_LE(u_deviation, tolerance) << "trial " << trial;
        EXPECT_LE(deviation_from_orthonormal(d.v, n, n), tolerance) << "trial " << trial;
        // V is square, so orthonormal columns imply orthonormal rows. Both are measured because
        // each must stay within the bound on its own.
        EXPECT_LE(deviation_from_orthonormal(transposed(d.v), n, n), tolerance) << "trial " << trial;

        for (int j = 1; j <= n; ++j) EXPECT_GE(d.w[j], 0.0) << "trial " << trial << " w[" << j << "]";
        // Stops at the first bad trial, which would otherwise be followed by hundreds of similar
        // messages.
        if (::testing::Test::HasFailure()) break;
    }
}

// Thirteen shapes, tall, square and wide, with six kinds make 78 tests. Wide ones matter because
// the routine then has more columns than rows to work with.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DecompositionProperties,
    ::testing::Combine(::testing::Values(Shape{1, 1}, Shape{2, 1}, Shape{2, 2}, Shape{3, 2}, Shape{3, 3}, Shape{4, 2},
                                         Shape{4, 4}, Shape{5, 1}, Shape{5, 3}, Shape{5, 5}, Shape{1, 2}, Shape{2, 4},
                                         Shape{3, 5}),
                       ::testing::Values(Kind::uniform, Kind::huge, Kind::tiny, Kind::rank_deficient, Kind::zero_column,
                                         Kind::small_integers)),
    [](const auto& test_info) {
        const Shape s = std::get<0>(test_info.param);
        return std::to_string(s.m) + "x" + std::to_string(s.n) + "_" + kind_name(std::get<1>(test_info.param));
    });

// The dependent column is itself rounded, so the matrix is singular only to within rounding. The
// smallest value is therefore held against the largest instead of being required to be 0.
TEST(Svdcmp, RankDeficiencyShowsAsAZeroSingularValue) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        const Decomposition d = decompose(random_matrix(rng, 4, 4, Kind::rank_deficient), 4, 4);
        const double largest = *std::max_element(d.w.begin() + 1, d.w.begin() + 5);
        const double smallest = *std::min_element(d.w.begin() + 1, d.w.begin() + 5);
        ASSERT_LE(smallest, 16 * eps * largest) << "trial " << trial;
    }
}

// A spectrum value as the renderer sees it: a float, often zero or repeating
// the previous one, spread over 24 decades or, when extreme, reaching down to
// subnormal and up to the largest floats.
double random_spectrum_value(std::mt19937_64& rng, double previous, bool extreme) {
    // Out of ten categories two give zero and two repeat the previous value. With extreme set, one
    // gives subnormal floats and one values up to the largest float; the rest, 10^-12 to 10^12.
    // Without it those two categories fall through to the ordinary range.
    const int category = std::uniform_int_distribution<int>(0, 9)(rng);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (category <= 1) return 0.0;
    if (category <= 3) return previous;
    if (extreme && category == 4)
        return std::numeric_limits<float>::denorm_min() *
               static_cast<float>(std::uniform_int_distribution<int>(1, 1000)(rng));
    if (extreme && category == 5) return static_cast<float>(std::numeric_limits<float>::max() * unit(rng));
    return static_cast<float>(std::pow(10.0, 24.0 * unit(rng) - 12.0));
}

std::array<double, 4> random_spectra(std::mt19937_64& rng, bool extreme) {
    std::array<double, 4> x{};
    double previous = 1.0;
    // The call reads the old previous before the assignment replaces it, so each value can repeat
    // its neighbour, zeros included. A repeat in first place yields the starting 1.
    for (double& value : x) previous = value = random_spectrum_value(rng, previous, extreme);
    return x;
}

// A general matrix with the same mix of zeros, repeats and extreme magnitudes, and both signs.
SvdMatrix random_mixed_matrix(std::mt19937_64& rng, int m, int n) {
    SvdMatrix a{};
    double previous = 1.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            // previous keeps the unsigned magnitude and the sign is drawn only when storing, so a
            // repeated element may differ from its neighbour in sign.
            previous = random_spectrum_value(rng, previous, true);
            a[i][j] = std::uniform_int_distribution<int>(0, 1)(rng) ? previous : -previous;
        }
    return a;
}

// Runs both routines on copies of a; both fail or both give the same bits.
void expect_same_singular_values(const SvdMatrix& a, int m, int n, int trial) {
    // Both routines overwrite their matrix, so each is given its own copy. The second gets no V,
    // and its values must not depend on that.
    SvdMatrix full = a;
    SvdMatrix v{};
    SvdVector w_full{};
    SvdVector e{};
    bool full_failed = false;
    try {
        svdcmp(full, m, n, w_full, v, e);
    } catch (const RunFailure&) {
        full_failed = true;
    }
    SvdMatrix work = a;
    SvdVector w_only{};
    bool only_failed = false;
    try {
        singular_values_only(work, m, n, w_only, e);
    } catch (const RunFailure&) {
        only_failed = true;
    }
    // ASSERT leaves only this helper, not the test that called it, so callers have to look at
    // HasFatalFailure themselves.
    ASSERT_EQ(full_failed, only_failed) << "trial " << trial;
    // Starts at element 1 and covers n doubles. It runs even when both routines failed, so
    // whatever values they had reached must agree as well.
    ASSERT_EQ(std::memcmp(&w_full[1], &w_only[1], n * sizeof(double)), 0) << "trial " << trial;
}

class SingularValuesOnly : public ::testing::TestWithParam<Shape> {};

TEST_P(SingularValuesOnly, BitIdenticalToFullDecompositionOnRandomMatrices) {
    const Shape s = GetParam();
    std::mt19937_64 rng(31 * s.m + s.n);
    // Each trial takes one matrix full of zeros, repeats and extremes and one ordinary one, so
    // both the special branches and the usual path are compared.
    for (int trial = 0; trial < 20000; ++trial) {
        expect_same_singular_values(random_mixed_matrix(rng, s.m, s.n), s.m, s.n, trial);
        expect_same_singular_values(random_matrix(rng, s.m, s.n, Kind::uniform), s.m, s.n, trial);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SingularValuesOnly,
                         ::testing::Values(Shape{4, 4}, Shape{3, 2}, Shape{5, 5}, Shape{5, 3}, Shape{2, 2}, Shape{1, 1},
                                           Shape{2, 4}, Shape{3, 5}),
                         [](const auto& test_info) {
                             return std::to_string(test_info.param.m) + "x" + std::to_string(test_info.param.n);
                         });

TEST(CombinedSpectrumValue, BitIdenticalToLargestOfFullDecomposition) {
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 100000; ++trial) {
        const std::array<double, 4> x = random_spectra(rng, true);
        const Decomposition d = decompose(outer_product(x), 4, 4);
        const double combined = combined_spectrum_value(x[0], x[1], x[2], x[3]);
        // Two things are compared per point: the combined value against the largest of the full
        // decomposition, then below all four values of the values-only routine, which would show a
        // difference that the largest one hides.
        ASSERT_TRUE(same_bits(combined, d.w[largest_position(d.w)]))
            << "trial " << trial << ": " << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
        SvdMatrix work = outer_product(x);
        SvdVector w{};
        SvdVector e{};
        singular_values_only(work, 4, 4, w, e);
        ASSERT_EQ(std::memcmp(&w[1], &d.w[1], 4 * sizeof(double)), 0) << "trial " << trial;
    }
}

// The ways a batch of points is combined: the one the processor is given
// (combined_spectrum_values) and each lane width on its own, so that every
// width this processor runs is checked, not only the widest.
using testing::CombinationPath;

std::vector<CombinationPath> combination_paths() { return testing::combination_paths(false); }

std::string path_name(const ::testing::TestParamInfo<CombinationPath>& info) { return info.param.name; }

// Skips the test where this processor cannot run the path.
#define SKIP_UNLESS_RUNNABLE(path)                                                          \
    if (static_cast<int>(widest_lanes()) < static_cast<int>((path).needs))                 \
    GTEST_SKIP() << "this processor cannot run the " << (path).name << " lanes"

class CombinationPaths : public ::testing::TestWithParam<CombinationPath> {};

// The flags the kernel reports for the first processor, or nothing where it reports none.
std::vector<std::string> processor_flags() {
    // Where the file does not exist the stream is in a failed state, the loop never runs and the
    // empty result makes the caller skip its test.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
            // Splitting into whole words matters: a search in the raw line for avx512f would also
            // succeed inside a longer flag's name.
            std::istringstream words(line.substr(line.find(':') + 1));
            std::vector<std::string> flags;
            for (std::string flag; words >> flag;) flags.push_back(flag);
            return flags;
        }
    return {};
}

// The dispatcher takes the widest lanes the processor has, as the kernel
// reports its flags, independently of the compiler's own test.
TEST(CombinationLanes, TheWidestLanesTheProcessorHasAreChosen) {
#if !defined(SPECTROGRAM_AVX512_LANES)
    GTEST_SKIP() << "no lane code is built for this processor";
#endif
    const std::vector<std::string> flags = processor_flags();
    if (flags.empty()) GTEST_SKIP() << "the kernel reports no processor flags";
    const auto has = [&](const char* flag) { return std::find(flags.begin(), flags.end(), flag) != flags.end(); };
    // The widest lanes need all four flags together. A processor with avx512f but without
    // avx512vl, say, is expected to use the avx2 lanes, and one without avx2 none at all.
    const LaneWidth expected = has("avx2") && has("avx512f") && has("avx512dq") && has("avx512vl") ? LaneWidth::avx512
                               : has("avx2")                                                       ? LaneWidth::avx2
                                                                                                   : LaneWidth::none;
    EXPECT_EQ(widest_lanes(), expected);
    EXPECT_EQ(lanes_supported(), expected != LaneWidth::none);
}

// x x^T has rank one, so its largest singular value is |x|^2, whatever the
// spread of the four spectra, from subnormal floats to the largest ones.
TEST_P(CombinationPaths, IsTheSumOfSquaresToWithinRounding) {
    const CombinationPath& path = GetParam();
    // A macro and not a function, because GTEST_SKIP returns from the function it stands in;
    // inside a helper it would end the helper and the test would go on.
    SKIP_UNLESS_RUNNABLE(path);
    std::mt19937_64 rng(99);
    std::vector<FourSpectra> points = {
        // Rounding residue in the last column with a scale whose reciprocal overflows.
        {-0x1.dfdfdep+96, 0x1.de1c1cp+24, 0x1.1dffdep-99, -0x1.dfdep+96},
        {0x1.0c3622p+20, 0x1.cad01cp-120, -0x1.17b254p+49, -0x1.53794p-130},
    };
    // Odd trials draw extreme spectra, even ones moderate spectra, so the two kinds are neighbours
    // in the batch.
    for (int trial = 0; trial < 40000; ++trial) points.push_back(random_spectra(rng, trial % 2 == 1));
    std::vector<double> batch(points.size());
    path.combine(points, batch);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FourSpectra& x = points[i];
        double sum = 0.0;
        // The plain sum is a sound yardstick here: squares of floats held as doubles lie between
        // 2^-298 and about 2^256, so they neither vanish nor overflow.
        for (double value : x) sum += value * value;
        const double single = combined_spectrum_value(x[0], x[1], x[2], x[3]);
        // The tolerance is relative, so a point of four zeros has to give exactly 0.
        ASSERT_NEAR(single, sum, 16 * eps * sum)
            << "point " << i << ": " << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
        // Closeness to the sum is asked of the single value only. The batch has to repeat that
        // value's bits, which carries the bound over to every path.
        ASSERT_TRUE(same_bits(batch[i], single)) << "point " << i;
    }
}

// Batches of points in which neighbouring points take different paths through
// the decomposition: zeros in some spectra, repeats, exact powers of two
// (whose residues vanish, so reflections are skipped), extreme magnitudes.
struct BatchCase {
    // The sizes leave remainders when split into groups of four: 40001 is 4 * 10000 + 1 and 80003
    // is 4 * 20000 + 3. The empty batch has to pass without a value being written.
    const char* name;
    std::size_t points;
    bool extreme;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << c.name << ": " << c.points << (c.extreme ? " points of extreme spectra" : " points");
}

class CombinedSpectrumValues : public ::testing::TestWithParam<std::tuple<BatchCase, CombinationPath>> {};

TEST_P(CombinedSpectrumValues, EachValueIsTheFullDecompositionsBits) {
    const auto& [c, path] = GetParam();
    SKIP_UNLESS_RUNNABLE(path);
    // Seeded by the batch size alone, so every path is given the same points.
    std::mt19937_64 rng(c.points);
    std::vector<FourSpectra> points(c.points);
    for (FourSpectra& x : points) {
        x = random_spectra(rng, c.extreme);
        // About one point in eight becomes four powers of two, whose products are exact, and about
        // one in sixteen is then set to zeros whatever it held before.
        if (std::uniform_int_distribution<int>(0, 7)(rng) == 0)
            for (double& value : x) value = std::ldexp(1.0, std::uniform_int_distribution<int>(-20, 20)(rng));
        if (std::uniform_int_distribution<int>(0, 15)(rng) == 0) x = {};
    }
    // Starts as NaN so that a point the batch never wrote cannot pass by accident; the expected
    // values here are finite.
    std::vector<double> values(points.size(), nan);
    path.combine(points, values);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FourSpectra& x = points[i];
        ASSERT_TRUE(same_bits(values[i], combined_value_by_svdcmp(x[0], x[1], x[2], x[3])))
            << "point " << i << ": " << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, CombinedSpectrumValues,
                         ::testing::Combine(::testing::Values(BatchCase{"none", 0, false}, BatchCase{"one", 1, false},
                                                              BatchCase{"three", 3, true}, BatchCase{"four", 4, false},
                                                              BatchCase{"moderate_4n_plus_1", 40001, false},
                                                              BatchCase{"extreme_4n_plus_3", 80003, true}),
                                            ::testing::ValuesIn(combination_paths())),
                         [](const auto& test_info) {
                             return std::string(std::get<0>(test_info.param).name) + "_" +
                                    std::get<1>(test_info.param).name;
                         });

TEST_P(CombinationPaths, PowersOfTwoBesideOrdinarySpectraInOneGroup) {
    const CombinationPath& path = GetParam();
    SKIP_UNLESS_RUNNABLE(path);
    // Exact spectra skip reflections and converge at once; their neighbours do neither.
    const std::vector<FourSpectra> points = {
        {1, 1, 1, 1}, {1, 2, 3, 4},          {0.5, 0, 0, 0}, {3.7, 0.01, 12.5, 0.3},
        {0, 0, 0, 2}, {1e-30f, 1e30f, 1, 0}, {0, 0, 0, 0},   {2, 2, 0, 0},
    };
    std::vector<double> values(points.size());
    path.combine(points, values);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const FourSpectra& x = points[i];
        EXPECT_TRUE(same_bits(values[i], combined_value_by_svdcmp(x[0], x[1], x[2], x[3]))) << "point " << i;
    }
    // These values are exact and worked out by hand, 1 + 1 + 1 + 1, 0.5 * 0.5 and 0, so an error
    // shared by the batch and the full decomposition would still show.
    EXPECT_EQ(values[0], 4.0);
    EXPECT_EQ(values[2], 0.25);
    EXPECT_EQ(values[6], 0.0);
}

// The lanes run a group of points together, each point for as many sweeps as
// its own decomposition takes. Every awkward point sits in every position of
// a group, beside spectra shaped as each program makes them (the transform's
// powers: zero to large, often zero; the model's: positive and smooth), and
// every value must be the full decomposition's bits.
TEST_P(CombinationPaths, AwkwardPointsInEveryLaneBesideBothProgramsSpectra) {
    const CombinationPath& path = GetParam();
    SKIP_UNLESS_RUNNABLE(path);
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    const std::vector<FourSpectra> awkward = {
        {0, 0, 0, 0},
        {0, 0, 0, 2},
        {1, 1, 1, 1},
        {2, 2, 0, 0},
        {0.5, 0, 0, 0},
        {1e-30f, 1e30f, 1, 0},
        {tiny, 0, 0, tiny},
        {huge, huge, huge, huge},
        {huge, tiny, 1, 0},
        {3, 4, 0, 0},
        {1, 2, 3, 4},
        {-0x1.dfdfdep+96, 0x1.de1c1cp+24, 0x1.1dffdep-99, -0x1.dfdep+96},
        {1, 1e-7f, 1e-7f, 1e-7f},
    };
    std::mt19937_64 rng(22);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // About three in ten values are zero and the others lie between 10^-2 and 10^6, so the four
    // spectra of a point often differ greatly in size.
    const auto transform_powers = [&] {
        FourSpectra x{};
        for (double& v : x) v = unit(rng) < 0.3 ? 0.0 : static_cast<float>(std::pow(10.0, 8.0 * unit(rng) - 2.0));
        return x;
    };
    // The four values share one level between 10^-3 and 10^3 and vary from 0.5 to 1.5 times it, so
    // none is zero and they lie within a factor of three of one another.
    const auto model_powers = [&] {
        FourSpectra x{};
        const double level = std::pow(10.0, 6.0 * unit(rng) - 3.0);
        for (double& v : x) v = static_cast<float>(level * (0.5 + unit(rng)));
        return x;
    };
    constexpr std::size_t group = 64;  // a whole number of groups of any width up to 64
    for (const bool model : {false, true})
        for (std::size_t a = 0; a < awkward.size(); ++a)
            for (std::size_t position = 0; position < group; ++position) {
                // Neighbours are drawn afresh for every placement. Thirteen awkward points in 64
                // places beside two kinds of spectra make 1664 batches for each path.
                std::vector<FourSpectra> points(group);
                for (FourSpectra& x : points) x = model ? model_powers() : transform_powers();
                points[position] = awkward[a];
                std::vector<double> values(points.size(), nan);
                path.combine(points, values);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const FourSpectra& x = points[i];
                    ASSERT_TRUE(same_bits(values[i], combined_value_by_svdcmp(x[0], x[1], x[2], x[3])))
                        << (model ? "model" : "transform") << " spectra, awkward point " << a << " at " << position
                        << ", point " << i << ": " << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
                }
            }
}

// Points that converge after different numbers of passes at each stage are
// packed together between passes, and the last group of each pass is filled
// with repeats: every batch size from 1 to 70, and sizes beside the lanes'
// batch of 512 points, must give every point its own value.
TEST_P(CombinationPaths, EveryBatchSizeGivesEachPointItsOwnValue) {
    const CombinationPath& path = GetParam();
    SKIP_UNLESS_RUNNABLE(path);
    std::mt19937_64 rng(70);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 1; n <= 70; ++n) sizes.push_back(n);
    // 511 to 513 straddle one full batch of 512, 1023 and 1025 straddle two, and 1600 is three
    // full batches with 64 points over.
    for (const std::size_t n : {511, 512, 513, 1023, 1025, 1600}) sizes.push_back(n);
    for (const std::size_t n : sizes) {
        std::vector<FourSpectra> points(n);
        for (FourSpectra& x : points) {
            // One point in ten is extreme, one is replaced by exact ones and one has a spectrum
            // set to zero; the other seven are moderate. This spreads the number of passes that
            // neighbours need.
            const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
            x = random_spectra(rng, kind == 0);
            if (kind == 1) x = {1, 1, 1, 1};  // exact: converges at once
            if (kind == 2) x[std::uniform_int_distribution<int>(0, 3)(rng)] = 0.0;
        }
        std::vector<double> values(n, nan);
        path.combine(points, values);
        for (std::size_t i = 0; i < n; ++i) {
            const FourSpectra& x = points[i];
            ASSERT_TRUE(same_bits(values[i], combined_value_by_svdcmp(x[0], x[1], x[2], x[3])))
                << n << " points, point " << i << ": " << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
        }
    }
}

// A NaN with a payload of its own: no arithmetic result carries these bits.
constexpr std::uint64_t marker_bits = 0x7ff8'dead'beef'0001;
const double marker = std::bit_cast<double>(marker_bits);

// The four arrays that svdcmp is handed, kept together so they can be filled beforehand and
// inspected afterwards. The values-only routine uses all but v.
struct Marked {
    SvdMatrix a;
    SvdVector w;
    SvdMatrix v;
    SvdVector e;
};

// Every position of the four arrays holds the marker except the input elements,
// so that reads of work positions and writes outside 1..m, 1..n show.
Marked marked_arrays(const SvdMatrix& input, int m, int n) {
    // Nothing is initialised here, so each array must be filled below before it is used. The input
    // is copied in last, over the markers in [1..m][1..n].
    Marked x;
    for (auto* matrix : {&x.a, &x.v})
        for (auto& row : *matrix) row.fill(marker);
    x.w.fill(marker);
    x.e.fill(marker);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) x.a[i][j] = input[i][j];
    return x;
}

// Compares bits because the marker is a NaN and would be unequal even to itself under ==.
bool is_marker(double value) { return std::bit_cast<std::uint64_t>(value) == marker_bits; }

bool inside(int i, int j, int rows, int columns) { return i >= 1 && i <= rows && j >= 1 && j <= columns; }

// Every position outside [1..m][1..n] of a and [1..n] of w and e, and (when the
// routine was given v) outside [1..n][1..n] of v, still holds the marker.
void expect_untouched_outside(const Marked& x, int m, int n, bool check_v) {
    // Walks the whole arrays, the unused index 0 included. A vector is treated as an n x 1 matrix,
    // hence inside(i, 1, n, 1).
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(inside(i, 1, n, 1) || is_marker(x.w[i])) << "w[" << i << "]";
        EXPECT_TRUE(inside(i, 1, n, 1) || is_marker(x.e[i])) << "e[" << i << "]";
        for (int j = 0; j < 6; ++j) {
            EXPECT_TRUE(inside(i, j, m, n) || is_marker(x.a[i][j])) << "A[" << i << "][" << j << "]";
            if (check_v) {
                EXPECT_TRUE(inside(i, j, n, n) || is_marker(x.v[i][j])) << "V[" << i << "][" << j << "]";
            }
        }
    }
}

class UsedPositions : public ::testing::TestWithParam<Shape> {};

TEST_P(UsedPositions, WorkContentsAreIgnoredAndNothingOutsideIsWritten) {
    const Shape s = GetParam();
    std::mt19937_64 rng(5 * s.m + s.n);
    for (int trial = 0; trial < 50; ++trial) {
        const SvdMatrix input = random_mixed_matrix(rng, s.m, s.n);
        // The expected result comes from work arrays filled with zeros. If a routine read a work
        // position before writing it, the marker's NaN would spread into its results and they
        // would differ from these.
        const Decomposition clean = decompose(input, s.m, s.n);

        Marked full = marked_arrays(input, s.m, s.n);
        svdcmp(full.a, s.m, s.n, full.w, full.v, full.e);
        expect_untouched_outside(full, s.m, s.n, true);
        for (int i = 1; i <= s.n; ++i) {
            EXPECT_TRUE(same_bits(full.w[i], clean.w[i])) << "w[" << i << "]";
            for (int j = 1; j <= s.n; ++j) EXPECT_TRUE(same_bits(full.v[i][j], clean.v[i][j]));
        }
        for (int i = 1; i <= s.m; ++i)
            for (int j = 1; j <= s.n; ++j) EXPECT_TRUE(same_bits(full.a[i][j], clean.u[i][j]));

        // Built anew because the run above has overwritten its arrays. V is not handed over this
        // time, so it is left out of the check.
        Marked only = marked_arrays(input, s.m, s.n);
        singular_values_only(only.a, s.m, s.n, only.w, only.e);
        expect_untouched_outside(only, s.m, s.n, false);
        for (int i = 1; i <= s.n; ++i) EXPECT_TRUE(same_bits(only.w[i], clean.w[i])) << "w[" << i << "]";
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, UsedPositions,
                         ::testing::Values(Shape{4, 4}, Shape{3, 2}, Shape{2, 2}, Shape{5, 3}, Shape{5, 5}),
                         [](const auto& test_info) {
                             return std::to_string(test_info.param.m) + "x" + std::to_string(test_info.param.n);
                         });

// One value that is not finite, placed at a 1-based row and column of an otherwise ordinary
// matrix.
struct NonFiniteCase {
    const char* name;
    int m, n;
    int row, column;  // 0 puts the value everywhere
    double value;
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) {
    *os << c.name << ": " << c.value << " in a " << c.m << " x " << c.n;
}

class NonFiniteInput : public ::testing::TestWithParam<NonFiniteCase> {};

// Only a RunFailure with this very message passes. A call that returns is reported as a failure,
// and an exception of another type is not caught here.
void expect_no_convergence(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no failure";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(testing::message_of(failure), "no convergence in 100 svdcmp iterations");
    }
}

TEST_P(NonFiniteInput, FailsWithoutConvergingAndStaysInsideTheArrays) {
    const NonFiniteCase& c = GetParam();
    std::mt19937_64 rng(11);
    // The other elements are ordinary, so a single bad element has to be enough to stop
    // convergence.
    SvdMatrix input = random_matrix(rng, c.m, c.n, Kind::uniform);
    for (int i = 1; i <= c.m; ++i)
        for (int j = 1; j <= c.n; ++j)
            if (c.row == 0 || (i == c.row && j == c.column)) input[i][j] = c.value;

    Marked full = marked_arrays(input, c.m, c.n);
    expect_no_convergence([&] { svdcmp(full.a, c.m, c.n, full.w, full.v, full.e); });
    // NaN makes every ordered comparison false, which can carry a search loop past its usual stop.
    // The bounds are therefore checked after the failed run as well.
    expect_untouched_outside(full, c.m, c.n, true);

    Marked only = marked_arrays(input, c.m, c.n);
    expect_no_convergence([&] { singular_values_only(only.a, c.m, c.n, only.w, only.e); });
    expect_untouched_outside(only, c.m, c.n, false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NonFiniteInput,
    ::testing::Values(NonFiniteCase{"nan_first", 4, 4, 1, 1, nan}, NonFiniteCase{"nan_last", 4, 4, 4, 4, nan},
                      NonFiniteCase{"nan_inside_3x2", 3, 2, 2, 2, nan},
                      NonFiniteCase{"nan_everywhere", 5, 5, 0, 0, nan}, NonFiniteCase{"inf_first_2x2", 2, 2, 1, 1, inf},
                      NonFiniteCase{"minus_inf_5x5", 5, 5, 3, 2, -inf}, NonFiniteCase{"inf_last_5x3", 5, 3, 5, 3, inf},
                      NonFiniteCase{"inf_everywhere", 4, 4, 0, 0, inf}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(CombinedSpectrumValue, NonFiniteSpectrumFails) {
    // The outer product spreads a bad spectrum: with 0, 0, 0, inf the products 0 * inf are NaN, so
    // zeros beside an infinity do not hide it.
    const std::array<double, 4> cases[] = {{inf, 1, 2, 3}, {0, 0, 0, inf}, {nan, 0, 0, 0}, {1, 2, nan, 4}};
    for (const auto& x : cases) expect_no_convergence([&] { combined_spectrum_value(x[0], x[1], x[2], x[3]); });
}

TEST_P(CombinationPaths, ANonFinitePointAmongFiniteOnesFailsTheBatch) {
    const CombinationPath& path = GetParam();
    SKIP_UNLESS_RUNNABLE(path);
    // Puts the bad point at each place of a group of four and at the fifth, beyond it. The whole
    // batch must fail although the other four points have an ordinary value of 30.
    for (std::size_t at = 0; at < 5; ++at) {
        std::vector<FourSpectra> points(5, FourSpectra{1, 2, 3, 4});
        points[at] = {1, 2, nan, 4};
        std::vector<double> values(points.size());
        expect_no_convergence([&] { path.combine(points, values); });
    }
}

// Runs every test of this suite once for each path, with the path's name in the test's name. Paths
// the processor cannot run are skipped inside the tests, not left out here.
INSTANTIATE_TEST_SUITE_P(Lanes, CombinationPaths, ::testing::ValuesIn(combination_paths()), path_name);

}  // namespace
}  // namespace dnaspec
