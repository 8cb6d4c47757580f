// Input: count (1..256), order (-5..300), points (1..512), a data kind, then
// the data: raw double bit patterns (infinities and NaN included), window
// indicators made mean-free as the driver makes them, or ordinary numbers.
// Every array is allocated to exactly the size burg.hpp asks for, so an
// access beyond it is a heap overflow.
//
// The spectrum must be the same to the bit with the run's trigonometric
// table, without one and with a table made for other sizes; the fit inside
// it must equal burg_coefficients called on its own. On finite data of
// moderate size the residual power stays within rounding of [0, mean square],
// since each order multiplies it by 1 - d^2 with |d| <= 1.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ar/burg.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace dnaspec;

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::size_t elements(long long n) { return static_cast<std::size_t>(std::max(n, 0LL)); }

std::vector<double> make_data(FuzzedDataProvider& provider, int count) {
    std::vector<double> data(elements(count + 1LL));
    const auto kind = provider.ConsumeIntegralInRange<int>(0, 2);
    if (kind == 1) {
        int ones = 0;
        for (int i = 1; i <= count; ++i) {
            data[static_cast<std::size_t>(i)] = provider.ConsumeBool() ? 1.0 : 0.0;
            ones += data[static_cast<std::size_t>(i)] != 0.0;
        }
        const double mean = static_cast<double>(ones) / count;
        for (int i = 1; i <= count; ++i) data[static_cast<std::size_t>(i)] -= mean;
    } else {
        for (int i = 1; i <= count; ++i)
            data[static_cast<std::size_t>(i)] = kind == 0
                                                    ? std::bit_cast<double>(provider.ConsumeIntegral<std::uint64_t>())
                                                    : provider.ConsumeFloatingPointInRange<double>(-1e3, 1e3);
    }
    return data;
}

struct Spectrum {
    std::vector<double> coefficients;
    std::vector<double> values;
    double residual_power = 0.0;
};

Spectrum spectrum_of(int count, int order, int points, const std::vector<double>& data, const ArTrigTable* table) {
    Spectrum s;
    s.coefficients.resize(elements(order + 1LL));
    s.values.resize(std::max(elements(order + 1LL), elements(points)));
    std::vector<double> backward(elements(std::max(count, 2)));
    std::vector<double> forward(elements(count));
    ar_power_spectrum(count, order, points, data, s.coefficients, s.values, backward, forward, s.residual_power, table);
    return s;
}

void check_same(const Spectrum& a, const Spectrum& b, const char* what) {
    FUZZ_CHECK(same_bits(a.residual_power, b.residual_power), std::string(what) + ": residual power differs");
    for (std::size_t k = 1; k < a.coefficients.size(); ++k)
        FUZZ_CHECK(same_bits(a.coefficients[k], b.coefficients[k]),
                   std::string(what) + ": coefficient " + std::to_string(k) + " differs");
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
        FUZZ_CHECK(same_bits(a.values[i], b.values[i]),
                   std::string(what) + ": spectrum value " + std::to_string(i) + " differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data_bytes, std::size_t size) {
    FuzzedDataProvider provider(data_bytes, size);
    const int count = provider.ConsumeIntegralInRange<int>(1, 256);
    const int order = provider.ConsumeIntegralInRange<int>(-5, 300);
    const int points = provider.ConsumeIntegralInRange<int>(1, 512);
    const std::vector<double> data = make_data(provider, count);

    const Spectrum direct = spectrum_of(count, order, points, data, nullptr);
    const ArTrigTable table = make_ar_trig_table(order, points);
    check_same(direct, spectrum_of(count, order, points, data, &table), "with the table");
    const ArTrigTable other = make_ar_trig_table(order + 1, points);
    check_same(direct, spectrum_of(count, order, points, data, &other), "with another order's table");

    // The fit alone, with saved coefficients of its own.
    std::vector<double> coefficients(elements(order + 1LL));
    std::vector<double> saved(elements(order + 1LL));
    std::vector<double> backward(elements(std::max(count, 2)));
    std::vector<double> forward(elements(count));
    double residual_power = 0.0;
    burg_coefficients(count, order, residual_power, data, coefficients, backward, forward, saved);
    FUZZ_CHECK(same_bits(residual_power, direct.residual_power), "the fit alone gives another residual power");
    for (std::size_t k = 1; k < coefficients.size(); ++k)
        FUZZ_CHECK(same_bits(coefficients[k], direct.coefficients[k]),
                   "the fit alone gives another coefficient " + std::to_string(k));

    double mean_square = 0.0;
    bool moderate = true;
    for (int i = 1; i <= count; ++i) {
        const double x = data[static_cast<std::size_t>(i)];
        moderate = moderate && std::isfinite(x) && std::fabs(x) <= 1e100 && (x == 0.0 || std::fabs(x) >= 1e-100);
        mean_square += x * x;
    }
    mean_square /= count;
    if (moderate) {
        const double slack = 1e-9 * mean_square;
        FUZZ_CHECK(
            residual_power >= -slack && residual_power <= mean_square + slack,
            "residual power " + std::to_string(residual_power) + " for mean square " + std::to_string(mean_square));
    }
    return 0;
}
