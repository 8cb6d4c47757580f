/*
 * Measures how strongly windows of a sequence repeat at one period, by two independent routes. The
 * Fourier route builds phase tables and mean corrections once in the constructor; each call then
 * starts its sums directly at an anchor window, slides them a base at a time, re-phases them when
 * the tables run out and starts afresh at the next anchor. Tapers are applied afterwards, by
 * mixing untapered sums at neighbouring frequencies. The autoregressive route evaluates each
 * letter's model at the period, finds the mean of its squared spectrum in closed form, and divides
 * the two totals at the end.
 */
#include "analysis/period_strength.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dnaspec {
namespace {

using Complex = std::complex<double>;

// Windows between re-phasings of the sliding sums: the length of their tables.
constexpr long long rephase_interval = 4096;

// e^(-2 pi i x), its angle reduced to within half a turn first so that large
// x lose no more than the rounding of x itself.
Complex turn(double x) {
    const double pi = 4.0 * std::atan(1.0);
    // The remainder lies within -0.5 to 0.5: x = 1000.25 leaves 0.25, a quarter turn, giving about
    // (0, -1).
    const double reduced = x - std::nearbyint(x);
    return {std::cos(2.0 * pi * reduced), -std::sin(2.0 * pi * reduced)};
}

// The taper's weight of sample i and what the mean is weighted by there.
double taper_weight(const FourierPeriod& period, int i) {
    const double pi = 4.0 * std::atan(1.0);
    const double length = period.window_length;
    switch (period.taper) {
        case Taper::hann: return 0.5 - 0.5 * std::cos(2.0 * pi * i / length);
        // The centre uses integer halving, as the window's position does. The weight is 1 there
        // and falls to 0.54 at sample 0 of an even window, where the cosine's angle is -pi/2.
        case Taper::raised_cosine: return 0.54 + 0.46 * std::cos(pi * (i - period.window_length / 2) / length);
        case Taper::none: break;
    }
    return 1.0;
}

// The frequencies whose untapered sliding sums make up the tapered window:
// a taper that is a sum of a few complex exponentials turns the tapered
// transform at f into the untapered ones at f and its neighbours, and the
// weighted energy into those near 0.
std::vector<double> term_frequencies(const FourierPeriod& period) {
    // The order is a contract with operator(): index 0 is f itself, 1 and 2 its neighbours for the
    // transform, 3 and 4 the low frequencies for the energy. Five is also the fixed size of the
    // arrays there.
    const double f = 1.0 / period.period;
    const double length = period.window_length;
    switch (period.taper) {
        case Taper::hann: return {f, f + 1.0 / length, f - 1.0 / length, 1.0 / length, 2.0 / length};
        case Taper::raised_cosine: {
            // The raised cosine passes through only half a cycle over the window, so its
            // neighbours lie half as far from f as the Hann taper's.
            const double beta = 0.5 / length;
            return {f, f + beta, f - beta, beta, 2.0 * beta};
        }
        case Taper::none: break;
    }
    return {f};
}

}  // namespace

// At least 65536 windows and at least 16 spans, so the direct sums stay a small share of the work.
// A span of 10000 wants 160000, rounded up to 40 tables, 163840; a whole number of tables makes
// each re-start fall where a re-phasing would be due.
long long fourier_anchor_interval(int window_length) {
    const long long span = 2LL * half_window(std::max(window_length, 0));
    const long long wanted = std::max<long long>(65536, 16 * span);
    return (wanted + rephase_interval - 1) / rephase_interval * rephase_interval;
}

FourierPeriodStrength::FourierPeriodStrength(const FourierPeriod& period)
    : period_(period),
      half_(half_window(std::max(period.window_length, 0))),
      interval_(fourier_anchor_interval(period.window_length)) {
    const long long span = 2LL * half_;
    for (const double g : term_frequencies(period)) {
        Term term{g, {}, {}, std::conj(turn(g * static_cast<double>(rephase_interval)))};
        term.leaving.reserve(rephase_interval);
        term.entering.reserve(rephase_interval);
        // Both tables count phase from the window at which the sums were last phased. After s
        // slides the base leaving sits at offset s and the one entering at s + span.
        for (long long s = 0; s < rephase_interval; ++s) {
            term.leaving.push_back(turn(g * static_cast<double>(s)));
            term.entering.push_back(turn(g * static_cast<double>(s + span)));
        }
        terms_.push_back(std::move(term));
    }
    const double f = 1.0 / period.period;
    for (int i = 0; i < period.window_length; ++i) {
        // The Hann taper is applied after the mean is subtracted, so the mean carries the taper's
        // weight; in the other two cases the mean is subtracted unweighted. The loop covers the
        // full window length, including an odd window's last sample, which reads no base.
        const double mean_weight = period.taper == Taper::hann ? taper_weight(period, i) : 1.0;
        mean_weights_ += mean_weight * turn(f * i);
        weight_energy_ += mean_weight * mean_weight;
    }
}

// sum over s < 2 half of [base k at start + s] e^(-2 pi i g s), the phase
// of each s made from the tables and one turn a table's length.
Complex FourierPeriodStrength::direct_sum(std::span<const NucleotideCode> sequence, long long start,
                                          NucleotideCode k, const Term& term) const {
    const long long span = 2LL * half_;
    Complex sum = 0.0;
    // The phase at s is the turn at block times the table entry at s - block. A span of 10000
    // takes blocks at 0, 4096 and 8192, the last 1808 samples long.
    for (long long block = 0; block < span; block += rephase_interval) {
        const Complex coarse = turn(term.frequency * static_cast<double>(block));
        Complex part = 0.0;
        const long long end = std::min(span, block + rephase_interval);
        for (long long s = block; s < end; ++s)
            if (sequence[static_cast<std::size_t>(start + s)] == k)
                part += term.leaving[static_cast<std::size_t>(s - block)];
        sum += coarse * part;
    }
    return sum;
}

void FourierPeriodStrength::operator()(std::span<const NucleotideCode> sequence, long long first,
                                       std::span<double> values) {
    const auto n = static_cast<long long>(values.size());
    const std::size_t terms = terms_.size();
    const long long span = 2LL * half_;
    const double length = period_.window_length;
    // The raised cosine's weights are centred on the window's position.
    const Complex centre = std::conj(turn(0.5 * half_ / length));
    const Complex centre2 = centre * centre;
    // sums[k - 1][t]: base k's sliding sum of term t; count[k - 1] its bases.
    std::array<std::array<Complex, 5>, 4> sums{};
    std::array<long long, 4> count{};
    for (long long done = 0; done < n;) {
        // Everything is rebuilt from the sequence here, so no rounding from the previous interval
        // is carried over.
        const long long anchor = first + done;
        for (NucleotideCode k = 1; k <= 4; ++k) {
            count[k - 1] = 0;
            for (std::size_t t = 0; t < terms; ++t) sums[k - 1][t] = direct_sum(sequence, anchor - half_, k, terms_[t]);
        }
        for (long long s = 0; s < span; ++s) {
            const NucleotideCode code = sequence[static_cast<std::size_t>(anchor - half_ + s)];
            if (code >= 1 && code <= 4) ++count[code - 1];
        }
        const long long end = std::min(n, done + interval_);
        long long t = 0;  // windows since the sums' phases were last set
        for (long long q = done; q < end; ++q, ++t) {
            // The tables end here, so the sums' phase origin moves up to the current window's
            // first sample and t can index from 0 again. This must come before the sums are read
            // or slid.
            if (t == rephase_interval) {
                for (auto& letter : sums)
                    for (std::size_t r = 0; r < terms; ++r) letter[r] *= terms_[r].rephase;
                t = 0;
            }
            const auto at = static_cast<std::size_t>(t);
            double power = 0.0;
            double energy = 0.0;
            bool any_base = false;
            for (std::size_t k = 0; k < 4; ++k) {
                // An absent letter contributes nothing; skipping it also keeps rounding residue in
                // its sums out of the power.
                if (count[k] == 0) continue;
                any_base = true;
                const double c = static_cast<double>(count[k]);
                const double m = c / length;
                // The untapered sums with the window's own phase.
                std::array<Complex, 5> u{};
                // The sums count phase from t windows back; the conjugate of the table entry moves
                // the origin to this window's first sample, which mean_weights_ assumes.
                for (std::size_t r = 0; r < terms; ++r) u[r] = std::conj(terms_[r].leaving[at]) * sums[k][r];
                Complex x;
                switch (period_.taper) {
                    case Taper::none:
                        x = u[0] - m * mean_weights_;
                        // The sum of (u - m)^2 for an indicator u: 25 bases in a window of 100
                        // give 25 - 25 * 0.25 = 18.75.
                        energy += c - c * m;
                        break;
                    case Taper::hann: {
                        x = 0.5 * u[0] - 0.25 * u[1] - 0.25 * u[2] - m * mean_weights_;
                        // The sum of the squared taper over this letter's bases, from (0.5 - 0.5
                        // cos a)^2 = 0.375 - 0.5 cos a + 0.125 cos 2a. Since u is 0 or 1, (u -
                        // m)^2 is (1 - 2m) u + m^2, which gives the line below.
                        const double squared = 0.375 * c - 0.5 * u[3].real() + 0.125 * u[4].real();
                        energy += (1.0 - 2.0 * m) * squared + m * m * weight_energy_;
                        break;
                    }
                    case Taper::raised_cosine: {
                        x = 0.54 * u[0] + 0.23 * (centre * u[1]) + 0.23 * (std::conj(centre) * u[2]) -
                            m * mean_weights_;
                        const double once = (centre * u[3]).real();
                        const double twice = (centre2 * u[4]).real();
                        // The sums of the taper and of its square over this letter's bases; 0.3974
                        // is 0.54^2 + 0.46^2 / 2. The energy then expands (u w - m)^2, with the
                        // mean untapered.
                        const double weighted = 0.54 * c + 0.46 * once;
                        const double squared = 0.3974 * c + 0.4968 * once + 0.1058 * twice;
                        energy += squared - 2.0 * m * weighted + length * m * m;
                        break;
                    }
                }
                power += std::norm(x);
            }
            double& value = values[static_cast<std::size_t>(q)];
            if (!any_base)
                value = std::numeric_limits<double>::quiet_NaN();
            else
                value = energy > 1e-9 * length ? power / energy : 0.0;
            // Must come before the slide: after the last window the entering base may lie one past
            // the end of the sequence.
            if (q + 1 == end) break;
            // Slide: the window's first base leaves, the base after its last enters.
            const long long window_start = first + q - half_;
            const NucleotideCode leaving = sequence[static_cast<std::size_t>(window_start)];
            const NucleotideCode entering = sequence[static_cast<std::size_t>(window_start + span)];
            // Codes outside 1 to 4 belong to no letter and change neither sums nor counts, but
            // still take up a position in the window.
            if (leaving >= 1 && leaving <= 4) {
                --count[leaving - 1];
                for (std::size_t r = 0; r < terms; ++r) sums[leaving - 1][r] -= terms_[r].leaving[at];
            }
            if (entering >= 1 && entering <= 4) {
                ++count[entering - 1];
                for (std::size_t r = 0; r < terms; ++r) sums[entering - 1][r] += terms_[r].entering[at];
            }
        }
        done = end;
    }
}

// With the single coefficient 0.5 and residual power 1, frequency 0 gives 1 / 0.5^2 = 4 and
// frequency 0.5 gives 1 / 1.5^2, about 0.44. A zero divisor returns 0 instead of dividing.
double ar_model_spectrum(std::span<const double> coefficients, double residual_power, double frequency) {
    const double pi = 4.0 * std::atan(1.0);
    double re = 1.0;
    double im = 0.0;
    for (std::size_t k = 1; k <= coefficients.size(); ++k) {
        const double angle = 2.0 * pi * frequency * static_cast<double>(k);
        re -= coefficients[k - 1] * std::cos(angle);
        im -= coefficients[k - 1] * std::sin(angle);
    }
    const double divisor = re * re + im * im;
    return divisor != 0.0 ? residual_power / divisor : 0.0;
}

// For the coefficient 0.5 and power 1, the squared polynomial is 1, -1, 0.25. Its reflection
// coefficients are 0.25 and then -0.8, the product is 0.9375 * 0.36 = 0.3375, and the mean is
// about 2.963. Without coefficients the loop does not run and the result is the power squared.
double ar_squared_spectrum_mean(std::span<const double> coefficients, double residual_power) {
    const std::size_t n = coefficients.size();
    std::vector<double> a(n + 1, 0.0);
    a[0] = 1.0;
    for (std::size_t k = 1; k <= n; ++k) a[k] = -coefficients[k - 1];
    // The polynomial squared, then its order stepped down to 0.
    std::vector<double> b(2 * n + 1, 0.0);
    for (std::size_t i = 0; i <= n; ++i)
        for (std::size_t j = 0; j <= n; ++j) b[i + j] += a[i] * a[j];
    std::vector<double> lower(b.size());
    double product = 1.0;
    for (std::size_t m = 2 * n; m >= 1; --m) {
        const double k = b[m];
        // Written as a negation so that NaN also ends here, as infinity.
        if (!(std::fabs(k) < 1.0)) return std::numeric_limits<double>::infinity();
        const double divisor = 1.0 - k * k;
        // Needs a second buffer: entry i reads b[m - i], which an update in place would already
        // have overwritten.
        for (std::size_t i = 1; i < m; ++i) lower[i] = (b[i] - k * b[m - i]) / divisor;
        for (std::size_t i = 1; i < m; ++i) b[i] = lower[i];
        product *= divisor;
    }
    if (!(product > 0.0)) return std::numeric_limits<double>::infinity();
    return residual_power * residual_power / product;
}

void ArPeriodSum::add(std::span<const double> coefficients, double residual_power) {
    // Skips zero, negative and NaN powers alike.
    if (!(residual_power > 0.0)) return;
    const double at = ar_model_spectrum(coefficients, residual_power, frequency_);
    at_period_ += at * at;
    mean_ += ar_squared_spectrum_mean(coefficients, residual_power);
}

double ArPeriodSum::strength() const {
    // One infinite mean makes the total infinite for good, so it is tested here and not for each
    // letter.
    if (std::isinf(mean_)) return std::numeric_limits<double>::quiet_NaN();
    return mean_ > 0.0 ? at_period_ / mean_ : 0.0;
}

}  // namespace dnaspec
