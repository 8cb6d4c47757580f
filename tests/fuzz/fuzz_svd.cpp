// Input: the matrix shape (1..5 by 1..5) and its elements, each chosen by a
// selector byte among special values (zeros, infinities, NaN, extremes,
// subnormals), small integers, raw bit patterns and ordinary numbers; then
// four single-precision values for the combined value of a plot point; then
// a batch of 1..9 such points.
//
// The full decomposition and the values-only path must give the same
// singular values to the bit, or fail alike; neither may touch row 0,
// column 0 or position 0; every singular value is >= 0 (or NaN). On finite
// matrices of moderate range U diag(w) V^T must give back the matrix and U
// and V must be orthonormal, within backward-stable bounds. The combined
// value must be the full decomposition's largest singular value to the bit
// and, for spectra of moderate range, |x|^2 to within rounding. Each value of
// the batch must be its point's alone, to the bit.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/run_failure.hpp"
#include "analysis/combination.hpp"
#include "analysis/svd.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double special[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              1e-310,
                              1e300,
                              -1e-300,
                              0.5,
                              3.0};

// A NaN with a payload no computation produces: a position that still holds
// it afterwards was not written.
const double sentinel = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefULL});

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string bits(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

double element(FuzzedDataProvider& provider) {
    const auto selector = provider.ConsumeIntegral<std::uint8_t>();
    switch (selector % 4) {
        case 0: return special[(selector / 4) % std::size(special)];
        case 1: return static_cast<double>(provider.ConsumeIntegral<std::int8_t>());
        case 2: return std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>());
        default: return provider.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    }
}

float spectrum_value(FuzzedDataProvider& provider) {
    const auto selector = provider.ConsumeIntegral<std::uint8_t>();
    if (selector % 4 == 0) return static_cast<float>(special[(selector / 4) % std::size(special)]);
    return std::bit_cast<float>(provider.ConsumeIntegral<std::uint32_t>());
}

void fill_sentinels(SvdMatrix& m) {
    for (auto& row : m) row.fill(sentinel);
}

void check_border(const SvdMatrix& m, const char* name) {
    for (int i = 0; i < 6; ++i) {
        FUZZ_CHECK(same_bits(m[0][i], sentinel), std::string(name) + " row 0 written");
        FUZZ_CHECK(same_bits(m[i][0], sentinel), std::string(name) + " column 0 written");
    }
}

std::optional<std::string> failure_of(auto&& body) {
    try {
        body();
    } catch (const RunFailure& failure) {
        return fuzz::message_of(failure);
    }
    return std::nullopt;
}

// Finite, and zero or within a range where no reciprocal of a scale overflows
// and no square overflows.
bool moderate(const SvdMatrix& a, int m, int n) {
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            const double x = std::fabs(a[i][j]);
            if (!(x == 0.0 || (x >= 1e-100 && x <= 1e100))) return false;
        }
    return true;
}

// Largest deviation of the columns 1..columns of x (rows 1..rows) from an orthonormal set.
double deviation_from_orthonormal(const SvdMatrix& x, int rows, int columns, bool by_rows) {
    double worst = 0.0;
    for (int p = 1; p <= columns; ++p)
        for (int q = 1; q <= columns; ++q) {
            double dot = 0.0;
            for (int i = 1; i <= rows; ++i) dot += by_rows ? x[p][i] * x[q][i] : x[i][p] * x[i][q];
            worst = std::max(worst, std::fabs(dot - (p == q ? 1.0 : 0.0)));
        }
    return worst;
}

// Backward-stable bounds: a few units of roundoff per dimension.
void check_decomposition(const SvdMatrix& a, int m, int n, const SvdMatrix& u, const SvdVector& w, const SvdMatrix& v) {
    const double tolerance = 8 * std::max(m, n) * std::numeric_limits<double>::epsilon();
    double frobenius = 0.0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) frobenius += a[i][j] * a[i][j];
    frobenius = std::sqrt(frobenius);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += u[i][k] * w[k] * v[j][k];
            FUZZ_CHECK(std::fabs(sum - a[i][j]) <= tolerance * frobenius, "U W V^T differs at " + std::to_string(i) +
                                                                              "," + std::to_string(j) + ": " +
                                                                              bits(sum) + " for " + bits(a[i][j]));
        }
    // U (m x n) has orthonormal columns when m >= n and orthonormal rows when m < n.
    const double u_deviation =
        m >= n ? deviation_from_orthonormal(u, m, n, false) : deviation_from_orthonormal(u, n, m, true);
    FUZZ_CHECK(u_deviation <= tolerance, "U deviates from orthonormal by " + bits(u_deviation));
    FUZZ_CHECK(deviation_from_orthonormal(v, n, n, false) <= tolerance &&
                   deviation_from_orthonormal(v, n, n, true) <= tolerance,
               "V is not orthogonal");
}

void fuzz_decomposition(FuzzedDataProvider& provider) {
    const int m = provider.ConsumeIntegralInRange<int>(1, 5);
    const int n = provider.ConsumeIntegralInRange<int>(1, 5);
    SvdMatrix a;
    fill_sentinels(a);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) a[i][j] = element(provider);

    SvdMatrix u = a;
    SvdMatrix v;
    fill_sentinels(v);
    SvdVector w;
    SvdVector e;
    w.fill(sentinel);
    e.fill(sentinel);
    const std::optional<std::string> full = failure_of([&] { svdcmp(u, m, n, w, v, e); });

    SvdMatrix work = a;
    SvdVector w_only;
    SvdVector e_only;
    w_only.fill(sentinel);
    e_only.fill(sentinel);
    const std::optional<std::string> only = failure_of([&] { singular_values_only(work, m, n, w_only, e_only); });

    FUZZ_CHECK(full == only, "svdcmp " + full.value_or("succeeded") + ", values only " + only.value_or("succeeded"));
    check_border(u, "U");
    check_border(v, "V");
    check_border(work, "work matrix");
    FUZZ_CHECK(same_bits(w[0], sentinel) && same_bits(e[0], sentinel) && same_bits(w_only[0], sentinel) &&
                   same_bits(e_only[0], sentinel),
               "position 0 written");
    if (full) return;
    for (int j = 1; j <= n; ++j) {
        FUZZ_CHECK(same_bits(w[j], w_only[j]), "w[" + std::to_string(j) + "] " + bits(w[j]) + " vs " + bits(w_only[j]));
        FUZZ_CHECK(!(w[j] < 0.0), "negative singular value " + bits(w[j]));
    }
    if (moderate(a, m, n)) check_decomposition(a, m, n, u, w, v);
}

double largest_by_full_decomposition(const std::array<double, 4>& x) {
    SvdMatrix a{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) a[i][j] = x[static_cast<std::size_t>(j - 1)] * x[static_cast<std::size_t>(i - 1)];
    SvdMatrix v{};
    SvdVector w{};
    SvdVector e{};
    svdcmp(a, 4, 4, w, v, e);
    double largest = w[1];
    for (int i = 2; i <= 4; ++i)
        if (w[i] > largest) largest = w[i];
    return largest;
}

void fuzz_combined_value(FuzzedDataProvider& provider) {
    std::array<double, 4> x{};
    for (double& value : x) value = spectrum_value(provider);
    double combined = 0.0;
    double reference = 0.0;
    const std::optional<std::string> fast =
        failure_of([&] { combined = combined_spectrum_value(x[0], x[1], x[2], x[3]); });
    const std::optional<std::string> slow = failure_of([&] { reference = largest_by_full_decomposition(x); });
    FUZZ_CHECK(fast == slow, "combined value " + fast.value_or("succeeded") + ", full " + slow.value_or("succeeded"));
    if (fast) return;
    FUZZ_CHECK(same_bits(combined, reference), "combined " + bits(combined) + " vs full " + bits(reference));
    // x x^T has rank one: its only nonzero singular value is |x|^2, for any
    // finite spectra, subnormal ones beside the largest floats included.
    const double squared = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    if (std::isfinite(squared)) {
        FUZZ_CHECK(std::fabs(combined - squared) <= 16 * std::numeric_limits<double>::epsilon() * squared,
                   "combined " + bits(combined) + " for |x|^2 " + bits(squared) + " of x = " + bits(x[0]) + " " +
                       bits(x[1]) + " " + bits(x[2]) + " " + bits(x[3]));
    }
}

// A batch of points, side by side in vector lanes where the processor has
// them: every value must be the single point's to the bit, and the batch must
// fail exactly when one of its points does.
void fuzz_combined_values(FuzzedDataProvider& provider) {
    std::vector<FourSpectra> points(provider.ConsumeIntegralInRange<std::size_t>(1, 9));
    for (FourSpectra& x : points)
        for (double& value : x) value = spectrum_value(provider);
    std::vector<double> values(points.size());
    const std::optional<std::string> batch = failure_of([&] { combined_spectrum_values(points, values); });
    std::optional<std::string> single;
    std::vector<double> expected(points.size());
    for (std::size_t i = 0; i < points.size() && !single; ++i)
        single = failure_of(
            [&] { expected[i] = combined_spectrum_value(points[i][0], points[i][1], points[i][2], points[i][3]); });
    FUZZ_CHECK(batch == single, "batch " + batch.value_or("succeeded") + ", points " + single.value_or("succeeded"));
    if (batch) return;
    for (std::size_t i = 0; i < points.size(); ++i)
        FUZZ_CHECK(same_bits(values[i], expected[i]),
                   "point " + std::to_string(i) + " of the batch " + bits(values[i]) + " vs " + bits(expected[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    fuzz_decomposition(provider);
    fuzz_combined_value(provider);
    fuzz_combined_values(provider);
    return 0;
}
