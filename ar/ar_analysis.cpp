#include "ar/ar_analysis.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "ar/burg.hpp"
#include "analysis/analysis.hpp"
#include "analysis/period_strength.hpp"
#include "base/run_failure.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

std::size_t elements(long long count) { return static_cast<std::size_t>(count); }

// One thread's work arrays, addressed from 1 as the estimator expects.
class BurgEstimator {
public:
    BurgEstimator(const Run& run, int order, const ArTrigTable* table)
        : run_(run),
          order_(order),
          table_(table),
          data_(elements(run.window_length + 2LL)),
          coefficients_(elements(order + 2LL)),
          spectrum_(elements(std::max(run.frequency_points, run.window_length) + 2LL)),
          backward_errors_(elements(run.window_length + 2LL)),
          forward_errors_(elements(run.window_length + 2LL)) {}

    void operator()(int j, std::span<float> spectra) {
        const auto rows = static_cast<std::size_t>(run_.frequency_points);
        for (NucleotideCode k = 1; k <= 4; ++k) {
            fill_ar_window(run_.sequence, j, k, run_.window_length, data_);
            ar_power_spectrum(run_.window_length, order_, run_.frequency_points, data_, coefficients_, spectrum_,
                              backward_errors_, forward_errors_, residual_power_, table_);
            // Base k starts at (k - 1) * rows: with 256 points, base 3 fills spectra[512] to
            // spectra[767], so the span needs 4 * rows elements.
            float* spectrum = spectra.data() + (k - 1) * rows;
            for (std::size_t i = 0; i < rows; ++i) spectrum[i] = static_cast<float>(spectrum_[i]);
        }
    }

private:
    const Run& run_;
    int order_;
    // Null in the reference evaluation; otherwise owned by the driver's factory, which must
    // outlive the estimator.
    const ArTrigTable* table_;
    std::vector<double> data_;
    std::vector<double> coefficients_;
    // Also lent to the fit for its saved coefficients, hence sized by the window too: the order
    // stays below window_length, so order + 1 elements fit.
    std::vector<double> spectrum_;
    std::vector<double> backward_errors_;
    std::vector<double> forward_errors_;
    double residual_power_ = 0.0;
};

// One thread's fit of the four letters' models of every window it is given.
class BurgPeriodEstimator {
public:
    BurgPeriodEstimator(const Run& run, double period)
        : sequence_(run.sequence),
          window_(run.window_length),
          order_(effective_prediction_order(run.prediction_order, run.window_length)),
          period_(period),
          counts_(run.sequence, run.window_length),
          data_(elements(run.window_length + 2LL)),
          coefficients_(elements(order_ + 2LL)),
          saved_(elements(order_ + 2LL)),
          backward_errors_(elements(run.window_length + 2LL)),
          forward_errors_(elements(run.window_length + 2LL)) {}

    void operator()(long long first, std::span<double> values) {
        for (std::size_t t = 0; t < values.size(); ++t) {
            const int j = static_cast<int>(first + static_cast<long long>(t));
            // A window without any base has no value.
            if (counts_(j) == 0) {
                values[t] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            ArPeriodSum sum(period_);
            for (NucleotideCode k = 1; k <= 4; ++k) {
                fill_ar_window(sequence_, j, k, window_, data_);
                double residual_power = 0.0;
                burg_coefficients(window_, order_, residual_power, data_, coefficients_, backward_errors_,
                                  forward_errors_, saved_);
                sum.add(std::span<const double>(coefficients_).subspan(1, elements(order_)), residual_power);
            }
            values[t] = sum.strength();
        }
    }

private:
    std::span<const NucleotideCode> sequence_;
    int window_;
    int order_;
    double period_;
    WindowBaseCount counts_;
    std::vector<double> data_;
    std::vector<double> coefficients_;
    std::vector<double> saved_;
    std::vector<double> backward_errors_;
    std::vector<double> forward_errors_;
};

}  // namespace

PeriodDriver ar_period_driver(const Run& run, double period) {
    PeriodDriver driver;
    // A window's fit costs its length times the order: a few thousand make a call worth handing out.
    driver.call_windows = 4096;
    driver.make_estimator = [&run, period]() -> PeriodEstimator { return BurgPeriodEstimator(run, period); };
    return driver;
}

void fill_ar_window(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                    std::span<double> data) {
    std::fill(data.begin() + 1, data.begin() + 1 + window_length, 0.0);
    const int count =
        mark_window_matches(sequence, j, k, window_length, [&](int i) { data[static_cast<std::size_t>(i) + 1] = 1.0; });
    // With 2 matches in a window of 8 the mean is 0.25: matches become 0.75, the rest -0.25, and
    // the sum is 0.
    const double mean = static_cast<double>(count) / static_cast<double>(window_length);
    for (int i = 1; i <= window_length; ++i) data[static_cast<std::size_t>(i)] -= mean;
}

int effective_prediction_order(int prediction_order, int window_length) {
    if (prediction_order <= 0) return 0;
    // Order 10 with a window of 8 becomes 7, and a window of 1 gives 0.
    return std::min(prediction_order, window_length - 1);
}

SlidingWindowDriver ar_driver(const Run& run, const Evaluation& evaluation) {
    const int order = effective_prediction_order(run.prediction_order, run.window_length);
    // The window's data and its two error sequences, the coefficients and the spectrum: they must fit
    // what the machine can give before any of it is had, so a window far beyond that is refused at once.
    const auto window = static_cast<std::size_t>(std::max(run.window_length, 0)) + 2;
    const std::size_t thread_bytes =
        sizeof(double) * (3 * window + static_cast<std::size_t>(std::max(order, 0)) + 2 +
                          std::max(window, static_cast<std::size_t>(std::max(run.frequency_points, 0)) + 2));
    if (!within_memory(thread_bytes)) fail_memory();
    // Without a table, as in the reference evaluation, the spectra call cos and sin window by window.
    const bool reference = evaluation.mode == EvaluationMode::reference;
    const auto table = std::make_shared<const ArTrigTable>(reference ? ArTrigTable{}
                                                                     : make_ar_trig_table(order, run.frequency_points));
    SlidingWindowDriver driver;
    driver.spectrum_rows = run.frequency_points;
    driver.thread_bytes = thread_bytes;
    driver.make_estimator = [&run, order, reference, table]() -> WindowEstimator {
        return BurgEstimator(run, order, reference ? nullptr : table.get());
    };
    // The model's spectrum at point i is taken at the angle i pi / points.
    driver.frequency = [points = run.frequency_points](int o) { return static_cast<double>(o) / (2.0 * points); };
    return driver;
}

Analysis run_ar_analysis(const Run& run, const Evaluation& evaluation) {
    return run_sliding_window_analysis(run, evaluation, ar_driver(run, evaluation));
}

}  // namespace dnaspec
