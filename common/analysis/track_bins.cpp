#include "analysis/track_bins.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/rounded_division.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

// Windows a block holds at most: about 16 MiB of values, so that memory does
// not grow with the record while every thread has calls to make.
constexpr long long block_values = 1LL << 21;

// The bins as windows' values arrive in increasing position order.
class BinFolder {
public:
    BinFolder(const Run& run, const TrackBinning& binning, const std::function<void(std::span<const TrackPoint>)>& emit)
        : binning_(binning),
          emit_(emit),
          first_position_(static_cast<long long>(run.first_position)),
          offset_(run.seq_offset),
          begin_(static_cast<long long>(run.seq_offset)),
          end_(static_cast<long long>(run.seq_offset) + run.sequence_length()) {
        batch_.reserve(batch_points);
    }

    // The value of the window at sequence index q.
    void add(long long q, double value) {
        if (std::isnan(value)) return;
        const long long coordinate = offset_ + (q - first_position_);
        const long long bin = floor_divide(coordinate, binning_.bin);
        if (!open_ || bin != bin_) {
            close();
            open_ = true;
            bin_ = bin;
            count_ = 0;
            sum_ = 0.0;
        }
        sum_ += value;
        largest_ = count_ == 0 ? value : std::max(largest_, value);
        ++count_;
    }

    void finish() {
        close();
        flush();
    }

private:
    static constexpr std::size_t batch_points = 1 << 16;

    void close() {
        if (!open_) return;
        open_ = false;
        const long long start = std::max(begin_, bin_ * binning_.bin);
        const long long end = std::min(end_, (bin_ + 1) * binning_.bin);
        batch_.push_back({start, end, binning_.largest ? largest_ : sum_ / static_cast<double>(count_)});
        if (batch_.size() == batch_points) flush();
    }

    void flush() {
        if (!batch_.empty()) emit_(batch_);
        batch_.clear();
    }

    const TrackBinning& binning_;
    const std::function<void(std::span<const TrackPoint>)>& emit_;
    long long first_position_;
    long long offset_;
    long long begin_;
    long long end_;
    bool open_ = false;
    long long bin_ = 0;
    long long count_ = 0;
    double sum_ = 0.0;
    double largest_ = 0.0;
    std::vector<TrackPoint> batch_;
};

// Where the run's first call begins, as an index into run.sequence: at its
// first whole window, or on a piece of a record at the start of the call of
// the whole record's run (counted from the record's first whole window)
// that holds it, whose bases the piece holds.
long long first_call(const Run& run, const WholeWindows& whole, long long call) {
    if (!run.record_columns || whole.first >= whole.end) return whole.first;
    const long long half = half_window(run.window_length);
    // A sequence index plus this is the record position it holds.
    const long long shift = run.record_columns->shown_from - static_cast<long long>(run.first_position);
    return std::max(half, record_call_start(whole.first + shift, run.window_length, call) - shift);
}

}  // namespace

long long record_call_start(long long position, int window_length, long long call) {
    const long long half = half_window(window_length);
    return half + floor_divide(position - half, call) * call;
}

WholeWindows whole_windows(const Run& run) {
    const long long half = half_window(std::max(run.window_length, 0));
    const auto size = static_cast<long long>(run.sequence.size());
    const auto shown = static_cast<long long>(run.first_position);
    WholeWindows whole;
    // A window of no sample holds no base anywhere.
    if (half == 0) return whole;
    whole.first = std::max(shown, half);
    whole.end = std::max(whole.first, std::min(shown + run.sequence_length(), size - half + 1));
    return whole;
}

void run_period_track(const Run& run, const PeriodDriver& driver, const TrackBinning& binning,
                      const Evaluation& evaluation, const std::function<void(std::span<const TrackPoint>)>& emit,
                      const std::function<void()>& between) {
    const WholeWindows whole = whole_windows(run);
    BinFolder folder(run, binning, emit);
    ThreadPool own(evaluation.pool ? 1U : evaluation.threads);
    ThreadPool& pool = evaluation.pool ? *evaluation.pool : own;
    const long long call = std::max(1LL, driver.call_windows);
    const long long calls_per_block =
        std::clamp<long long>(block_values / call, 1, std::max<long long>(1, 4LL * pool.threads()));
    std::vector<std::optional<PeriodEstimator>> estimators(pool.threads());
    std::vector<double> values;
    const long long from = first_call(run, whole, call);
    for (long long block = from; block < whole.end; block += calls_per_block * call) {
        const long long block_end = std::min(whole.end, block + calls_per_block * call);
        values.resize(static_cast<std::size_t>(block_end - block));
        const long long calls = (block_end - block + call - 1) / call;
        pool.run(calls, [&](long long c, unsigned participant) {
            std::optional<PeriodEstimator>& estimator = estimators[participant];
            if (!estimator) estimator.emplace(driver.make_estimator());
            const long long first = block + c * call;
            const long long end = std::min(block_end, first + call);
            (*estimator)(first, std::span<double>(values).subspan(static_cast<std::size_t>(first - block),
                                                                   static_cast<std::size_t>(end - first)));
        });
        // The windows before the first shown, computed only to begin a call where the whole record's does, are left out.
        for (long long q = std::max(block, whole.first); q < block_end; ++q)
            folder.add(q, values[static_cast<std::size_t>(q - block)]);
        if (between) between();
    }
    folder.finish();
}

std::vector<TrackPoint> period_track_points(const Run& run, const PeriodDriver& driver, const TrackBinning& binning,
                                            const Evaluation& evaluation) {
    std::vector<TrackPoint> points;
    run_period_track(run, driver, binning, evaluation,
                     [&](std::span<const TrackPoint> batch) { points.insert(points.end(), batch.begin(), batch.end()); });
    return points;
}

}  // namespace dnaspec
