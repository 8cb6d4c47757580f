// Longer than most: the columns' windows, their reduction under each summary
// and the blocks handed to threads share one order of summation, which the
// values' bits depend on, so the loop is kept in one place.

#include "analysis/analysis.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "analysis/combination.hpp"
#include "analysis/sampling.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

constexpr long long no_window = -1;

// The windows every plot column summarises: first[c], first[c] + step, ...
// below end[c] (positions shown, counted from 0), or none where first[c] is
// no_window.
struct ColumnWindows {
    std::vector<long long> first;
    std::vector<long long> end;
    long long step = 1;
};

// The first and last positions shown whose windows are whole, counted from
// the first position shown; the first above the last where there are none.
struct WholeWindows {
    long long first;
    long long last;
};

WholeWindows whole_windows(const Run& run) {
    // The bases kept end where the record does, or half a window beyond the positions shown.
    const long long half = half_window(run.window_length);
    const auto kept = static_cast<long long>(run.sequence.size());
    const auto shown_from = static_cast<long long>(run.first_position);
    return {std::max(0LL, half - shown_from),
            std::min<long long>(run.sequence_length() - 1, kept - half - shown_from)};
}

// The stretches of run's summarised columns, in the positions it shows:
// its own partition, or its part of the whole record's.
std::vector<PositionStretch> run_stretches(const Run& run) {
    if (!run.record_columns) return column_partition(run.sequence_length(), run.display_columns);
    const RecordColumns& on = *run.record_columns;
    return column_partition_part(static_cast<int>(on.grid.length), on.grid.columns, on.grid.first,
                                 run.display_columns, on.shown_from);
}

ColumnWindows column_windows(const Run& run) {
    const int columns = run.display_columns;
    const long long length = run.sequence_length();
    ColumnWindows windows;
    windows.first.assign(static_cast<std::size_t>(columns), no_window);
    windows.end.assign(static_cast<std::size_t>(columns), no_window);
    if (run.summary == ColumnSummary::sample) {
        const std::vector<int> sources = plot_sources(run.sequence_length(), columns);
        for (std::size_t c = 0; c < sources.size(); ++c) {
            if (sources[c] == no_source) continue;
            windows.first[c] = sources[c];
            windows.end[c] = sources[c] + 1LL;
        }
        return windows;
    }
    windows.step = std::max(1, run.step);
    // Only whole windows: a window reaching past either end of the record
    // sees positions that are not there, and its mean-free indicators of a
    // half-empty window would outshine every whole one.
    const WholeWindows whole = whole_windows(run);
    const std::vector<PositionStretch> stretches = run_stretches(run);
    for (std::size_t c = 0; c < stretches.size(); ++c) {
        // The stretch's windows, step apart from its first whole one.
        const long long first = std::max(stretches[c].first, whole.first);
        const long long end = std::min({stretches[c].end, whole.last + 1, length});
        if (first >= end) continue;
        windows.first[c] = first;
        windows.end[c] = end;
    }
    return windows;
}

// One thread's reduction of a run of columns into the block matrix. The
// windows are visited column by column in increasing position order and go
// through the estimator and the combination a few at a time; each window's
// values are folded into its column as they come.
class ColumnReducer {
public:
    ColumnReducer(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                  const std::vector<int>& row_source, CombinedMatrix& block, int block_first)
        : run_(run),
          mode_(evaluation.mode),
          driver_(driver),
          row_source_(row_source),
          block_(block),
          block_first_(block_first),
          rows_(row_source.size()),
          spectrum_block_(4 * static_cast<std::size_t>(driver.spectrum_rows)),
          estimator_(driver.make_estimator()),
          counts_(run.sequence, run.window_length),
          spectra_(chunk * spectrum_block_),
          values_(chunk * rows_),
          sum_(rows_),
          largest_(rows_) {}

    // The buffers a reducer holds besides its estimator, for rows plot rows:
    // the spectra and values of a chunk of windows, the combination's points
    // and the column's sums.
    static std::size_t bytes(const SlidingWindowDriver& driver, std::size_t rows) {
        const std::size_t spectra = chunk * 4 * static_cast<std::size_t>(driver.spectrum_rows) * sizeof(float);
        const std::size_t points = chunk * rows * (sizeof(float) + sizeof(FourSpectra) + 2 * sizeof(double));
        return spectra + points + rows * (sizeof(double) + sizeof(float));
    }

    // Columns begin .. end - 1, after any earlier run of columns before begin.
    void reduce(const ColumnWindows& windows, int begin, int end) {
        windows_ = &windows;
        begin_ = begin;
        next_ = begin;
        open_ = -1;
        for (int c = begin; c < end; ++c) {
            const auto at = static_cast<std::size_t>(c);
            const long long first = windows.first[at];
            if (first == no_window || copies_previous(c)) continue;
            for (long long j = first; j < windows.end[at]; j += windows.step) {
                // Under a summary a window without any base has no value, and is not computed.
                if (run_.summary != ColumnSummary::sample &&
                    counts_(static_cast<long long>(run_.first_position) + j) == 0)
                    continue;
                pending_column_[pending_] = c;
                pending_window_[pending_] = j;
                if (++pending_ == chunk) flush();
            }
        }
        flush();
        close_until(end);
        // The reference evaluation transforms every window position, the last ones too.
        if (mode_ == EvaluationMode::reference && end == run_.display_columns) pass_until(run_.sequence_length());
    }

private:
    static constexpr std::size_t chunk = 16;

    // The reference evaluation's transforms of the positions no column reads,
    // so that it visits every window position in order.
    void pass_until(long long j) {
        passed_spectra_.resize(spectrum_block_);
        for (; passed_ < j; ++passed_)
            estimator_(static_cast<int>(static_cast<long long>(run_.first_position) + passed_), passed_spectra_);
    }

    void flush() {
        for (std::size_t w = 0; w < pending_; ++w) {
            if (mode_ == EvaluationMode::reference) {
                pass_until(pending_window_[w]);
                passed_ = std::max(passed_, pending_window_[w] + 1);
            }
            estimator_(static_cast<int>(static_cast<long long>(run_.first_position) + pending_window_[w]),
                       std::span<float>(spectra_).subspan(w * spectrum_block_, spectrum_block_));
        }
        combine_windows(row_source_, driver_.spectrum_rows, static_cast<int>(pending_), spectra_, mode_, values_,
                        scratch_);
        for (std::size_t w = 0; w < pending_; ++w) {
            const int c = pending_column_[w];
            if (c != open_) {
                close_until(c);
                open_ = c;
                count_ = 0;
                std::fill(sum_.begin(), sum_.end(), 0.0);
            }
            const float* value = values_.data() + w * rows_;
            for (std::size_t f = 0; f < rows_; ++f) {
                sum_[f] += static_cast<double>(value[f]);
                if (count_ == 0 || value[f] > largest_[f]) largest_[f] = value[f];
            }
            ++count_;
        }
        pending_ = 0;
    }

    // Neighbouring sampled columns that show one window share its values.
    bool copies_previous(int c) const {
        const auto at = static_cast<std::size_t>(c);
        return run_.summary == ColumnSummary::sample && c > begin_ && windows_->first[at] == windows_->first[at - 1];
    }

    // Writes every column before c: the open one from its windows, the others
    // as copies of a shared sample or as columns without a window (0 where
    // sampled, no data under a summary).
    void close_until(int c) {
        for (; next_ < c; ++next_) {
            if (next_ == open_) {
                write_open();
                open_ = -1;
                continue;
            }
            const bool copy = windows_->first[static_cast<std::size_t>(next_)] != no_window && copies_previous(next_);
            const float none = run_.summary == ColumnSummary::sample ? 0.0f : std::numeric_limits<float>::quiet_NaN();
            for (std::size_t f = 0; f < rows_; ++f) cell(f, next_) = copy ? cell(f, next_ - 1) : none;
        }
    }

    void write_open() {
        for (std::size_t f = 0; f < rows_; ++f)
            cell(f, open_) = run_.summary == ColumnSummary::mean
                                 ? static_cast<float>(sum_[f] / static_cast<double>(count_))
                                 : largest_[f];
    }

    float& cell(std::size_t f, int c) {
        return block_.values[f * static_cast<std::size_t>(block_.columns) + static_cast<std::size_t>(c - block_first_)];
    }

private:
    const Run& run_;
    EvaluationMode mode_;
    const SlidingWindowDriver& driver_;
    const std::vector<int>& row_source_;
    CombinedMatrix& block_;
    int block_first_;
    std::size_t rows_;
    std::size_t spectrum_block_;
    WindowEstimator estimator_;
    WindowBaseCount counts_;
    CombinationScratch scratch_;
    std::vector<float> spectra_;
    std::vector<float> values_;
    std::vector<double> sum_;
    std::vector<float> largest_;
    int pending_column_[chunk] = {};
    long long pending_window_[chunk] = {};
    std::size_t pending_ = 0;
    int open_ = -1;
    int next_ = 0;
    long long count_ = 0;
    long long passed_ = 0;  // the reference evaluation's next position to transform
    std::vector<float> passed_spectra_;
    const ColumnWindows* windows_ = nullptr;
    int begin_ = 0;
};

}  // namespace

WindowBaseCount::WindowBaseCount(std::span<const NucleotideCode> sequence, int window_length)
    : sequence_(sequence), half_(std::max(0, window_length / 2)) {}

int WindowBaseCount::holds(long long p) const {
    if (p < 0 || p >= static_cast<long long>(sequence_.size())) return 0;
    const NucleotideCode code = sequence_[static_cast<std::size_t>(p)];
    return code >= 1 && code <= 4 ? 1 : 0;
}

int WindowBaseCount::operator()(long long j) {
    if (started_ && j >= last_ && j - last_ < 2 * half_) {
        for (long long p = last_ - half_; p < j - half_; ++p) count_ -= holds(p);
        for (long long p = last_ + half_; p < j + half_; ++p) count_ += holds(p);
    } else {
        count_ = 0;
        for (long long p = j - half_; p < j + half_; ++p) count_ += holds(p);
    }
    started_ = true;
    last_ = j;
    return count_;
}

bool holds_whole_window(const Run& run) {
    const WholeWindows whole = whole_windows(run);
    return whole.first <= whole.last;
}

MatrixAxes analysis_axes(const Run& run, const SlidingWindowDriver& driver) {
    MatrixAxes axes;
    const int rows = run.frequency_points;
    const std::vector<int> row_source = plot_sources(driver.spectrum_rows, rows);
    for (int f = 0; f < rows; ++f) {
        const int o = row_source[static_cast<std::size_t>(f)];
        axes.row_frequency.push_back(o == no_source ? 0.5 * f / (rows - 1) : driver.frequency(o));
    }
    if (run.summary == ColumnSummary::sample) {
        // A record of no bases would have its last column one before its
        // first position: every column stands at the record's start instead.
        for (const long long position : plot_positions(run.sequence_length(), run.display_columns))
            axes.column_position.push_back(run.seq_offset + std::max(0LL, position));
    } else {
        for (const PositionStretch& stretch : run_stretches(run))
            axes.column_position.push_back(run.seq_offset + stretch.first);
    }
    axes.end_position = static_cast<long long>(run.seq_offset) + run.sequence_length();
    return axes;
}

namespace {

// Columns first .. first + block.columns - 1 of run's plot into block
// (block.rows x block.columns, values sized).
void compute_columns(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                     const std::vector<int>& row_source, const ColumnWindows& windows, int first, CombinedMatrix& block,
                     ThreadPool& pool) {
    const unsigned threads = evaluation.mode == EvaluationMode::reference ? 1U : pool.threads();
    // No more threads than the machine's memory holds the working space of.
    const unsigned participants =
        threads_within_memory(threads, driver.thread_bytes + ColumnReducer::bytes(driver, row_source.size()));
    // Small chunks of columns, handed out as threads come free, a few per thread.
    const long long chunk = std::clamp<long long>(block.columns / (8LL * participants), 1, 64);
    std::vector<std::optional<ColumnReducer>> reducers(participants);
    for_chunks(
        pool, block.columns, chunk,
        [&](long long begin, long long end, unsigned participant) {
            std::optional<ColumnReducer>& reducer = reducers[participant];
            if (!reducer) reducer.emplace(run, evaluation, driver, row_source, block, first);
            reducer->reduce(windows, first + static_cast<int>(begin), first + static_cast<int>(end));
        },
        participants);
}

// The pool of evaluation, or own where it has none.
ThreadPool& pool_of(const Evaluation& evaluation, ThreadPool& own) { return evaluation.pool ? *evaluation.pool : own; }

void column_blocks(const Run& run, const ColumnWindows& windows, const Evaluation& evaluation,
                   const SlidingWindowDriver& driver, int block_columns,
                   const std::function<void(int, const CombinedMatrix&)>& consume) {
    const std::vector<int> row_source = plot_sources(driver.spectrum_rows, run.frequency_points);
    ThreadPool own(evaluation.threads);
    ThreadPool& pool = pool_of(evaluation, own);
    CombinedMatrix block;
    block.rows = run.frequency_points;
    for (int first = 0; first < run.display_columns; first += block_columns) {
        block.columns = std::min(block_columns, run.display_columns - first);
        block.values.resize(static_cast<std::size_t>(block.rows) * static_cast<std::size_t>(block.columns));
        compute_columns(run, evaluation, driver, row_source, windows, first, block, pool);
        consume(first, block);
    }
}

}  // namespace

void run_column_blocks(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                       int block_columns, const std::function<void(int, const CombinedMatrix&)>& consume) {
    column_blocks(run, column_windows(run), evaluation, driver, block_columns, consume);
}

int window_grid_columns(const Run& run) {
    const long long step = std::max(1, run.step);
    return static_cast<int>((static_cast<long long>(run.sequence_length()) + step - 1) / step);
}

void run_window_grid_blocks(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                            int block_columns, const std::function<void(int, const CombinedMatrix&)>& consume) {
    Run grid = run;
    grid.summary = ColumnSummary::mean;
    grid.step = std::max(1, run.step);
    grid.display_columns = window_grid_columns(run);
    ColumnWindows windows;
    windows.step = grid.step;
    const long long half = half_window(run.window_length);
    const auto span = static_cast<long long>(run.sequence.size());
    for (int c = 0; c < grid.display_columns; ++c) {
        const long long j = static_cast<long long>(c) * grid.step;
        const long long p = static_cast<long long>(run.first_position) + j;
        const bool whole = p - half >= 0 && p + half <= span;
        windows.first.push_back(whole ? j : no_window);
        windows.end.push_back(whole ? j + 1 : no_window);
    }
    column_blocks(grid, windows, evaluation, driver, block_columns, consume);
}

namespace {

// Columns a block of run_sliding_window_analysis's between-blocks form holds.
int interruptible_block_columns(const Run& run, const SlidingWindowDriver& driver, unsigned threads) {
    // A sampled column is one window; a summarised one, the windows of its stretch a step apart.
    const long long windows_per_column =
        run.summary == ColumnSummary::sample
            ? 1LL
            : std::max(1LL, static_cast<long long>(run.sequence_length()) / std::max(1, run.display_columns) /
                                std::max(1, run.step));
    const long long windows_per_block =
        std::max(1LL, (1LL << 20) * threads / (driver.spectrum_rows + run.frequency_points));
    return static_cast<int>(std::clamp<long long>(windows_per_block / windows_per_column,
                                                  std::max<long long>(1, threads), std::max(1, run.display_columns)));
}

}  // namespace

Analysis run_sliding_window_analysis(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                                     const std::function<void()>& between) {
    Analysis analysis{{}, analysis_axes(run, driver)};
    CombinedMatrix& matrix = analysis.matrix;
    matrix.rows = run.frequency_points;
    matrix.columns = run.display_columns;
    matrix.values.resize(static_cast<std::size_t>(matrix.rows) * static_cast<std::size_t>(matrix.columns));
    ThreadPool own(evaluation.threads);
    ThreadPool& pool = pool_of(evaluation, own);
    if (!between) {
        compute_columns(run, evaluation, driver, plot_sources(driver.spectrum_rows, run.frequency_points),
                        column_windows(run), 0, matrix, pool);
    } else {
        run_column_blocks(
            run, evaluation, driver, interruptible_block_columns(run, driver, pool.threads()),
            [&](int first, const CombinedMatrix& block) {
                for (int f = 0; f < block.rows; ++f)
                    std::copy_n(block.values.begin() + static_cast<std::ptrdiff_t>(f) * block.columns, block.columns,
                                matrix.values.begin() + static_cast<std::ptrdiff_t>(f) * matrix.columns + first);
                between();
            });
    }
    find_extremes(matrix, pool, evaluation.mode == EvaluationMode::reference ? 1U : pool.threads());
    return analysis;
}

}  // namespace dnaspec
