#pragma once
// The strength of one period in a window: the combined value (the four
// letters' squared spectrum values summed, as the picture combines them) at
// frequency exactly 1/period, divided by the window's mean combined value
// over frequency. About 1 in random sequence, well above it where the
// sequence repeats every period bases. Computed for the windows themselves,
// not read off a row of the picture, so it depends on no plot size.

#include <complex>
#include <functional>
#include <span>
#include <vector>

#include "base/run.hpp"

namespace dnaspec {

// The Fourier program's window, in double precision: base k's indicator u_i
// over the window's samples i = 0 .. L - 1 (L the window length; sample i
// reads position j - L/2 + i for i < 2 (L/2), the last sample of an odd
// window reads none), its mean m = count / L, and
//   none:          x_i = u_i - m
//   hann:          x_i = (u_i - m) (0.5 - 0.5 cos(2 pi i / L))
//   raised_cosine: x_i = u_i (0.54 + 0.46 cos(pi (i - L/2) / L)) - m.
// The strength is sum_k |sum_i x_i e^(-2 pi i f i)|^2 / sum_k sum_i x_i^2 at
// f = 1/period: the denominator is the mean over all frequencies of the
// transform of any zero-padded length (Parseval), so no transform is needed.
struct FourierPeriod {
    int window_length = 0;
    Taper taper = Taper::raised_cosine;
    double period = 3;
};

// Windows are computed by sums that slide a base at a time, each re-started
// from a direct sum over the window at the first window of a call and every
// fourier_anchor_interval(window_length) windows after it, so that rounding
// gathers over one interval at most wherever the window is in the record.
long long fourier_anchor_interval(int window_length);

// The strengths of the windows at indices first, first + 1, ... of sequence
// into values, every window whole (first >= L/2, first + values.size() - 1 +
// L/2 <= sequence.size()). A window without any base has no value (NaN); one
// whose weighted energy is below 1e-9 of its length (one letter throughout,
// but for samples of weight near 0) has strength 0.
class FourierPeriodStrength {
public:
    explicit FourierPeriodStrength(const FourierPeriod& period);
    void operator()(std::span<const NucleotideCode> sequence, long long first, std::span<double> values);

private:
    struct Term {
        double frequency;
        std::vector<std::complex<double>> leaving;   // e^(-2 pi i g s), s < interval
        std::vector<std::complex<double>> entering;  // e^(-2 pi i g (s + 2 half)), s < interval
        std::complex<double> rephase;                // e^(2 pi i g interval)
    };
    std::complex<double> direct_sum(std::span<const NucleotideCode> sequence, long long start, NucleotideCode k,
                                    const Term& term) const;
    FourierPeriod period_;
    int half_ = 0;
    long long interval_ = 0;
    std::vector<Term> terms_;
    std::complex<double> mean_weights_;  // sum over the L samples of the mean's weight times e^(-2 pi i f i)
    double weight_energy_ = 0.0;         // hann: sum of the squared weights
};

// An autoregressive model x_t = d_1 x_(t-1) + ... + d_n x_(t-n) + e_t with
// residual power sigma2: its spectrum at frequency f (cycles per base) is
// sigma2 / |1 - sum_k d_k e^(2 pi i f k)|^2. coefficients holds d_1 .. d_n.
double ar_model_spectrum(std::span<const double> coefficients, double residual_power, double frequency);

// The mean over frequency -1/2 .. 1/2 of the model's squared spectrum,
// exactly: sigma2^2 / |A|^4 is the spectrum of the model whose polynomial is
// A squared, and the mean of a model's spectrum is its variance,
// sigma^2 / prod (1 - k_m^2) over the reflection coefficients k_m of its
// polynomial (found by stepping its order down). Infinite where the
// polynomial has a root on or outside the unit circle.
double ar_squared_spectrum_mean(std::span<const double> coefficients, double residual_power);

// The period's strength of a window from its four letters' models (a letter
// without one, whose residual power is 0, adds nothing): the sum of the
// squared spectra at 1/period over the sum of their means. NaN where a
// model's mean is infinite (a window predicted exactly, as a pure repeat
// is); 0 where every residual power is 0.
class ArPeriodSum {
public:
    explicit ArPeriodSum(double period) : frequency_(1.0 / period) {}
    void add(std::span<const double> coefficients, double residual_power);
    double strength() const;

private:
    double frequency_;
    double at_period_ = 0.0;
    double mean_ = 0.0;
};

}  // namespace dnaspec
