#include "ar/burg.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace dnaspec {

namespace {

// The table and the direct evaluation form their angles through these two
// functions only, so both call cos and sin with the very same arguments.
double frequency_step(int points) {
    const double pi = 4.0 * std::atan(1.0);
    return pi / points;
}

double term_angle(int k, double theta) { return static_cast<double>(k) * theta; }

bool table_fits(const ArTrigTable* table, int order, int points) {
    if (table == nullptr || table->order != order || table->points != points) return false;
    const std::size_t entries =
        static_cast<std::size_t>(std::max(order, 0)) * static_cast<std::size_t>(std::max(points, 0));
    return table->cosines.size() == entries && table->sines.size() == entries;
}

}  // namespace

void burg_coefficients(int count, int order, double& residual_power, std::span<const double> data,
                       std::span<double> coefficients, std::span<double> backward_errors,
                       std::span<double> forward_errors, std::span<double> saved_coefficients) {
    const std::span<const double> x = data;
    const std::span<double> d = coefficients;
    const std::span<double> b = backward_errors;
    const std::span<double> f = forward_errors;
    const std::span<double> s = saved_coefficients;

    double p = 0.0;
    for (int j = 1; j <= count; ++j) p += x[j] * x[j];
    residual_power = p / count;

    // b[j] = x[j] and f[j] = x[j + 1]; with one value, b[1] and f[0] both get x[1].
    b[1] = x[1];
    f[count - 1] = x[count];
    for (int j = 2; j <= count - 1; ++j) {
        b[j] = x[j];
        f[j - 1] = x[j];
    }

    for (int k = 1; k <= order; ++k) {
        double num = 0.0;
        double den = 0.0;
        for (int j = 1; j <= count - k; ++j) {
            num += b[j] * f[j];
            den += b[j] * b[j] + f[j] * f[j];
        }
        // No terms (k >= count) or all-zero errors: the model gains nothing
        // from this order.
        d[k] = den != 0.0 ? 2.0 * (num / den) : 0.0;
        residual_power = residual_power * (1.0 - d[k] * d[k]);
        for (int i = 1; i <= k - 1; ++i) d[i] = s[i] - d[k] * s[k - i];
        for (int i = 1; i <= k; ++i) s[i] = d[i];
        // f[j] reads b[j + 1] before its update at the next j.
        for (int j = 1; j <= count - k - 1; ++j) {
            b[j] = b[j] - s[k] * f[j];
            f[j] = f[j + 1] - s[k] * b[j + 1];
        }
    }
}

ArTrigTable make_ar_trig_table(int order, int points) {
    const std::int64_t terms = std::max(order, 0);
    const std::int64_t rows = std::max(points, 0);
    if (terms * rows > ar_trig_table_max_entries) return {};

    ArTrigTable table;
    table.order = order;
    table.points = points;
    table.cosines.resize(static_cast<std::size_t>(terms * rows));
    table.sines.resize(static_cast<std::size_t>(terms * rows));
    const double step = frequency_step(points);
    std::size_t at = 0;
    for (int i = 0; i < points; ++i) {
        const double theta = static_cast<double>(i) * step;
        for (int k = 1; k <= order; ++k, ++at) {
            const double a = term_angle(k, theta);
            table.cosines[at] = std::cos(a);
            table.sines[at] = std::sin(a);
        }
    }
    return table;
}

void ar_power_spectrum(int count, int order, int points, std::span<const double> data, std::span<double> coefficients,
                       std::span<double> spectrum, std::span<double> backward_errors, std::span<double> forward_errors,
                       double& residual_power, const ArTrigTable* table) {
    // The estimator is done with its saved coefficients before the first
    // spectrum value is written, so the one array serves both.
    burg_coefficients(count, order, residual_power, data, coefficients, backward_errors, forward_errors, spectrum);

    const std::span<const double> d = coefficients;
    const ArTrigTable* trig = table_fits(table, order, points) ? table : nullptr;
    const double step = frequency_step(points);
    for (int i = 0; i < points; ++i) {
        double re = 1.0;
        double im = 0.0;
        if (trig != nullptr) {
            const std::size_t row = static_cast<std::size_t>(i) * static_cast<std::size_t>(order);
            for (int k = 1; k <= order; ++k) {
                re = re - d[k] * trig->cosines[row + k - 1];
                im = im - d[k] * trig->sines[row + k - 1];
            }
        } else {
            const double theta = static_cast<double>(i) * step;
            for (int k = 1; k <= order; ++k) {
                const double a = term_angle(k, theta);
                re = re - d[k] * std::cos(a);
                im = im - d[k] * std::sin(a);
            }
        }
        const double den = im * im + re * re;
        spectrum[i] = den != 0.0 ? residual_power / den : 0.0;
    }
}

}  // namespace dnaspec
