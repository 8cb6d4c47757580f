#include "ft/ft_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "analysis/analysis.hpp"
#include "analysis/period_strength.hpp"
#include "base/run_failure.hpp"
#include "base/lanes.hpp"
#include "base/thread_pool.hpp"
#include "ft/fft.hpp"
#include "ft/fft_lanes.hpp"

namespace dnaspec {
namespace {

struct WindowConstants {
    int half_window;
    float length;  // the window length in single precision
    float angle_step;
};

WindowConstants window_constants(int window_length) {
    WindowConstants c;
    c.half_window = window_length / 2;
    c.length = static_cast<float>(window_length);
    const double pi = 4.0 * std::atan(1.0 / 1.0);
    c.angle_step = static_cast<float>(pi / static_cast<double>(c.length));
    return c;
}

float taper_weight(int l, float angle_step) {
    return static_cast<float>(0.54 + 0.46 * std::cos(static_cast<double>(l) * static_cast<double>(angle_step)));
}

// What every thread's estimator shares: the taper's weights and the
// transform table (none in the reference evaluation, which forms the weights
// window by window and transforms through fft_radix2), and whether the four
// bases' transforms run side by side in lanes.
struct FourierTables {
    std::vector<float> taper;
    FftTable table;
    bool side_by_side = false;
    bool reference = false;
};

// One thread's transform arrays. The reference evaluation forms the taper
// weights window by window and transforms the zero-padded window in full
// through fft_radix2; the sampled one reads the weights from the run's table
// and skips the operations on exact zeros (fft_real_window_forward), the
// four bases' transforms side by side where the processor has the lanes.
class FourierEstimator {
public:
    FourierEstimator(const Run& run, int fft_size, const FourierTables& tables)
        : run_(run),
          reference_(tables.reference),
          run_taper_(tables.taper),
          table_(tables.reference ? nullptr : &tables.table),
          side_by_side_(tables.side_by_side),
          size_(static_cast<std::size_t>(fft_size)),
          window_(side_by_side_ || reference_ ? 0 : static_cast<std::size_t>(std::max(run.window_length, 0))),
          windows_(side_by_side_ ? 4 * static_cast<std::size_t>(std::max(run.window_length, 0)) : 0),
          re_((side_by_side_ ? 4 : 1) * size_),
          im_((side_by_side_ ? 4 : 1) * size_) {}

    void operator()(int j, std::span<float> spectra) {
        const std::size_t rows = size_ / 2;
        if (reference_) window_taper_ = taper_weights(run_.window_length, run_.taper);
        const std::span<const float> taper_ = reference_ ? std::span<const float>(window_taper_) : run_taper_;
#if defined(SPECTROGRAM_AVX2_LANES)
        if (side_by_side_) {
            fill_four_fourier_windows(run_.sequence, j, run_.window_length, run_.taper, taper_, windows_);
            fft_four_real_windows(*table_, windows_, re_, im_);
            four_magnitudes(re_, im_, rows, spectra);
            return;
        }
#endif
        for (NucleotideCode k = 1; k <= 4; ++k) {
            if (reference_) {
                fill_fourier_window(run_.sequence, j, k, run_.window_length, run_.taper, taper_, re_);
                std::fill(im_.begin(), im_.end(), 0.0f);
                fft_radix2(re_, im_, 1);
            } else {
                fill_fourier_window(run_.sequence, j, k, run_.window_length, run_.taper, taper_, window_);
                fft_real_window_forward(*table_, window_, re_, im_);
            }
            float* spectrum = spectra.data() + (k - 1) * rows;
            for (std::size_t o = 0; o < rows; ++o) {
                const double re = re_[o];
                const double im = im_[o];
                spectrum[o] = static_cast<float>(std::sqrt(re * re + im * im));
            }
        }
    }

private:
    const Run& run_;
    bool reference_;
    std::span<const float> run_taper_;  // empty in the reference evaluation
    std::vector<float> window_taper_;
    const FftTable* table_;  // none in the reference evaluation
    bool side_by_side_;
    std::size_t size_;
    std::vector<float> window_;   // one base's window, one transform at a time in the sampled evaluation
    std::vector<float> windows_;  // the four bases' windows side by side, sample t of base k at [4 t + k - 1]
    std::vector<float> re_;
    std::vector<float> im_;
};

}  // namespace

void fill_fourier_window(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                         Taper taper_kind, std::span<const float> taper, std::span<float> re) {
    const WindowConstants constants = window_constants(window_length);
    std::fill(re.begin(), re.end(), 0.0f);
    // The raised cosine weights the indicator before its mean is taken off.
    const bool weighted_first = taper_kind == Taper::raised_cosine;
    const int count = mark_window_matches(sequence, j, k, window_length, [&](int i) {
        re[static_cast<std::size_t>(i)] = weighted_first ? taper[static_cast<std::size_t>(i)] : 1.0f;
    });
    // A window shorter than 1 holds no sample, so there is no mean to take off.
    if (window_length < 1) return;
    const float mean = static_cast<float>(static_cast<double>(count) / static_cast<double>(constants.length));
    for (int i = 0; i < window_length; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const double centred = static_cast<double>(re[at]) - static_cast<double>(mean);
        re[at] = static_cast<float>(taper_kind == Taper::hann ? centred * static_cast<double>(taper[at]) : centred);
    }
}

void fill_four_fourier_windows(std::span<const NucleotideCode> sequence, int j, int window_length, Taper taper_kind,
                               std::span<const float> taper, std::span<float> windows) {
    if (window_length < 1) return;
    const WindowConstants constants = window_constants(window_length);
    const auto length = static_cast<long long>(sequence.size());
    // The base at window element i, or 0 where it holds none (beyond the sequence, or the odd window's last).
    const auto code_at = [&](int i) -> NucleotideCode {
        const long long p = static_cast<long long>(j) - constants.half_window + i;
        if (i >= 2 * constants.half_window || p < 0 || p >= length) return 0;
        const NucleotideCode code = sequence[static_cast<std::size_t>(p)];
        return code <= 4 ? code : 0;
    };
    int count[5] = {};
    for (int i = 0; i < 2 * constants.half_window; ++i) ++count[code_at(i)];
    double mean[4];
    for (int b = 0; b < 4; ++b)
        mean[b] = static_cast<float>(static_cast<double>(count[b + 1]) / static_cast<double>(constants.length));
    for (int i = 0; i < window_length; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const NucleotideCode code = code_at(i);
        for (int b = 0; b < 4; ++b) {
            const bool holds = code == b + 1;
            float& out = windows[4 * at + static_cast<std::size_t>(b)];
            switch (taper_kind) {
                case Taper::raised_cosine:
                    out = static_cast<float>(static_cast<double>(holds ? taper[at] : 0.0f) - mean[b]);
                    break;
                case Taper::hann:
                    out = static_cast<float>((static_cast<double>(holds ? 1.0f : 0.0f) - mean[b]) *
                                             static_cast<double>(taper[at]));
                    break;
                case Taper::none: out = static_cast<float>(static_cast<double>(holds ? 1.0f : 0.0f) - mean[b]); break;
            }
        }
    }
}

int fourier_size(int frequency_points, int window_length) {
    const long long needed = std::max(2LL * frequency_points, static_cast<long long>(window_length));
    long long size = 2;
    while (size < needed) size *= 2;
    if (size > (1LL << 30)) fail_memory();
    return static_cast<int>(size);
}

std::vector<float> taper_weights(int window_length, Taper taper) {
    const WindowConstants c = window_constants(window_length);
    std::vector<float> weights;
    switch (taper) {
        case Taper::raised_cosine:
            weights.reserve(static_cast<std::size_t>(std::max(0, 2 * c.half_window)));
            for (int l = -c.half_window; l < c.half_window; ++l) weights.push_back(taper_weight(l, c.angle_step));
            break;
        case Taper::hann: {
            const double two_pi = 8.0 * std::atan(1.0);
            for (int i = 0; i < window_length; ++i)
                weights.push_back(static_cast<float>(
                    0.5 - 0.5 * std::cos(two_pi * static_cast<double>(i) / static_cast<double>(window_length))));
            break;
        }
        case Taper::none: break;
    }
    return weights;
}

SlidingWindowDriver ft_driver(const Run& run, const Evaluation& evaluation) {
    const int fft_size = fourier_size(run.frequency_points, run.window_length);
    const bool reference = evaluation.mode == EvaluationMode::reference;
    // The four bases' windows side by side (or one window, or the reference evaluation's weights),
    // and four transforms' real and imaginary parts.
    const std::size_t thread_bytes = sizeof(float) * (4 * static_cast<std::size_t>(std::max(run.window_length, 0)) +
                                                      8 * static_cast<std::size_t>(fft_size));
    // One window's work and the tables every window shares must fit what the
    // machine can give before any of it is had: a window far beyond that is
    // refused at once, not tried until gigabytes are taken.
    const std::size_t table_bytes =
        reference ? 0
                  : sizeof(float) * static_cast<std::size_t>(std::max(run.window_length, 0)) +
                        (2 * sizeof(double) + sizeof(std::uint32_t)) * static_cast<std::size_t>(fft_size);
    if (!within_memory(thread_bytes + table_bytes)) fail_memory();
    auto tables = std::make_shared<FourierTables>();
    // The reference evaluation forms the weights window by window; "none" has no weights to share.
    tables->reference = reference;
    if (!reference) tables->taper = taper_weights(run.window_length, run.taper);
    tables->side_by_side = !reference && lanes_supported();
    if (!reference) tables->table = fft_forward_table(static_cast<std::size_t>(fft_size));
    SlidingWindowDriver driver;
    driver.spectrum_rows = fft_size / 2;
    driver.thread_bytes = thread_bytes;
    driver.make_estimator = [&run, fft_size, tables]() -> WindowEstimator {
        return FourierEstimator(run, fft_size, *tables);
    };
    driver.frequency = [fft_size](int o) { return static_cast<double>(o) / fft_size; };
    return driver;
}

PeriodDriver ft_period_driver(const Run& run, double period) {
    const FourierPeriod setting{run.window_length, run.taper, period};
    PeriodDriver driver;
    driver.call_windows = fourier_anchor_interval(run.window_length);
    driver.make_estimator = [sequence = run.sequence, setting]() -> PeriodEstimator {
        return [sequence, strength = FourierPeriodStrength(setting)](long long first,
                                                                     std::span<double> values) mutable {
            strength(sequence, first, values);
        };
    };
    return driver;
}

Analysis run_ft_analysis(const Run& run, const Evaluation& evaluation) {
    return run_sliding_window_analysis(run, evaluation, ft_driver(run, evaluation));
}

}  // namespace dnaspec
