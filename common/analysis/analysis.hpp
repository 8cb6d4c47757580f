#pragma once
// The sliding-window loop both drivers share. Each plot column's value is a
// summary of windows (run.summary): the one window at its position, or the
// mean or largest value of the windows of its stretch. Only those windows are
// computed, each once, and combined as soon as their spectra exist; columns
// are handed out over threads, and each column's windows are reduced in
// increasing position order by one thread, so the values do not depend on
// the thread count. The reference evaluation does the same on one thread with
// the straightforward estimators and the whole decomposition.

#include <functional>
#include <span>
#include <vector>

#include "analysis/combined_matrix.hpp"
#include "base/run.hpp"

namespace dnaspec {

// The window at position j covers positions j - half_window .. j + half_window - 1
// (half_window = window_length / 2); calls mark(i) with i = 0 .. 2 half_window - 1
// for each of them that holds base k, and returns their count. Positions
// outside the sequence count as positions without the base.
template <class Mark>
int mark_window_matches(std::span<const NucleotideCode> sequence, int j, NucleotideCode k, int window_length,
                        Mark mark) {
    const int half = half_window(window_length);
    const auto length = static_cast<long long>(sequence.size());
    int count = 0;
    for (int l = -half; l < half; ++l) {
        const long long p = static_cast<long long>(j) + l;
        if (p < 0 || p >= length || sequence[static_cast<std::size_t>(p)] != k) continue;
        mark(l + half);
        ++count;
    }
    return count;
}

// What a driver gives the loop. make_estimator() gives one estimator per
// thread; estimator(j, spectra) fills spectra (4 x spectrum_rows values) with
// the spectra of the window at index j of run.sequence, base code k's at
// [(k - 1) spectrum_rows], each value already rounded to single precision.
// frequency(o) is spectrum row o's frequency in cycles per base.
using WindowEstimator = std::function<void(int, std::span<float>)>;
struct SlidingWindowDriver {
    int spectrum_rows = 0;
    std::size_t thread_bytes = 0;  // the working memory of one estimator
    std::function<WindowEstimator()> make_estimator;
    std::function<double(int)> frequency;
};

// What a driver gives: the combined value of every plot point, and what its
// rows and columns stand for.
struct Analysis {
    CombinedMatrix matrix;
    MatrixAxes axes;
};

// Whether any position run shows has a whole window: one that reaches past
// neither end of the record, whose bases the run holds.
bool holds_whole_window(const Run& run);

// The frequency of every plot row (its spectrum row's; a row that reads none
// gets the axis's value there) and the position of every plot column:
// seq_offset plus the window position it shows (or would show were the
// record long enough), or under a summary plus the first position of its
// stretch.
MatrixAxes analysis_axes(const Run& run, const SlidingWindowDriver& driver);

// Computes the plot's columns block_columns at a time, in order, and hands
// each block (frequency_points rows x its columns; extremes not set) to
// consume with the index of its first column.
void run_column_blocks(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                       int block_columns, const std::function<void(int, const CombinedMatrix&)>& consume);

// The windows at positions 0, step, 2 step, ... of the positions shown
// (run.step apart, whatever run.summary and run.display_columns say), one
// a column, block_columns at a time in order, as run_column_blocks hands
// them. Only a window lying wholly within run.sequence and holding a base
// has a value; every other column is no data (NaN).
int window_grid_columns(const Run& run);
void run_window_grid_blocks(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                            int block_columns, const std::function<void(int, const CombinedMatrix&)>& consume);

// The whole matrix of run (frequency_points x display_columns), its extremes
// set, and its axes. With between, the columns are computed a block at a
// time (a block's windows costing about 2^20 spectrum values and plot points
// a thread, a fraction of a second; no fewer columns than threads) and
// between() is called after each, so that a caller can end a long run by
// throwing from it; the values are the same either way.
Analysis run_sliding_window_analysis(const Run& run, const Evaluation& evaluation, const SlidingWindowDriver& driver,
                                     const std::function<void()>& between = {});

// How many bases (A, C, G or T) the window at each index holds, for windows
// visited in increasing order: each count is the previous one updated by the
// positions that left and entered, where the windows overlap.
class WindowBaseCount {
public:
    WindowBaseCount(std::span<const NucleotideCode> sequence, int window_length);
    int operator()(long long j);

private:
    int holds(long long p) const;
    std::span<const NucleotideCode> sequence_;
    long long half_;
    bool started_ = false;
    long long last_ = 0;
    int count_ = 0;
};

}  // namespace dnaspec
