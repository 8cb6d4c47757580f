#pragma once
// A period track along a run: the strength of every whole window (one that
// reaches past neither end of the record), reduced into bins of the record's
// coordinates. Only the windows' own strengths are computed: no spectrum
// rows, no plot, no decomposition; memory is one block of windows a thread
// and a batch of intervals, whatever the record's length.

#include <functional>
#include <span>
#include <vector>

#include "base/run.hpp"

namespace dnaspec {

// An interval [start, end) of the record's coordinates (0-based, the run's
// seq_offset added) and the period's strength there.
struct TrackPoint {
    long long start = 0;
    long long end = 0;
    double strength = 0.0;
};

// Fills values[t] with the strength of the window at index first + t of the
// run's sequence, every one of them whole; NaN where a window has no value.
using PeriodEstimator = std::function<void(long long first, std::span<double> values)>;

// What a program gives the track: one estimator per thread, and the number
// of windows every estimator call is to cover (the last of a run may cover
// fewer), counted from the run's first whole window, so that where a call
// starts depends on the record alone and the values on no thread count.
struct PeriodDriver {
    std::function<PeriodEstimator()> make_estimator;
    long long call_windows = 1;
};

// bin: bases an interval spans (at least 1); bins are aligned to multiples
// of it in the record's coordinates, the first and last cut to what the run
// shows. largest: an interval holds the largest of its windows' strengths,
// else their mean.
struct TrackBinning {
    long long bin = 1;
    bool largest = false;
};

// The window positions of run whose windows are whole, as indices into
// run.sequence: [first, end), empty where there are none.
struct WholeWindows {
    long long first = 0;
    long long end = 0;
};
WholeWindows whole_windows(const Run& run);

// The record position at which the call of a whole record's run that holds
// the window at position begins: such a run's calls begin at its first
// whole window, half a window in, and each covers call windows. A piece of
// the record (run.record_columns) begins its calls there too, so that its
// values are the whole run's to the bit.
long long record_call_start(long long position, int window_length, long long call);

// Computes run's track and hands its intervals to emit in order, a batch at
// a time, as they are made: the interval of every bin that holds a window
// with a value (the others are gaps, not handed out). between(), where
// given, is called after every block of windows, so that a caller can end a
// long run by throwing from it.
void run_period_track(const Run& run, const PeriodDriver& driver, const TrackBinning& binning,
                      const Evaluation& evaluation, const std::function<void(std::span<const TrackPoint>)>& emit,
                      const std::function<void()>& between = {});

// The whole track in memory: run_period_track's intervals gathered.
std::vector<TrackPoint> period_track_points(const Run& run, const PeriodDriver& driver, const TrackBinning& binning,
                                            const Evaluation& evaluation);

}  // namespace dnaspec
