#pragma once
// A genome track of one period's strength along the record, and its
// bedGraph form. A run from a sequence computes its track from the windows
// themselves (analysis/track_bins.hpp); a repaint of a saved matrix, which
// has no sequence, reads it off the matrix: for every distinct window
// position the plot shows, the stretch its column stands for and the
// column's value at the frequency row nearest 1/period divided by the mean
// of that column's values over all rows. A column of no data (NaN) is a
// gap: its stretch is not written, as genome browsers expect of missing data.

#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "analysis/combined_matrix.hpp"
#include "analysis/track_bins.hpp"

namespace dnaspec {

// The track built as the columns are computed, a block at a time in order;
// axes must outlive it. period is at least 2.
class PeriodTrack {
public:
    PeriodTrack(const MatrixAxes& axes, double period);
    // Takes the columns of block, the first being column first_column of the
    // plot, and appends to done every point whose stretch is now known.
    void add(int first_column, const CombinedMatrix& block, std::vector<TrackPoint>& done);
    // Appends the last point, which runs to the end of what is drawn.
    void finish(std::vector<TrackPoint>& done);

private:
    const MatrixAxes& axes_;
    int row_;
    bool seen_ = false;
    long long last_position_ = 0;
    std::optional<TrackPoint> open_;
};

// The track of a whole matrix. period is at least 2.
std::vector<TrackPoint> period_track(const CombinedMatrix& matrix, const MatrixAxes& axes, double period);

// What a track line's description names: how the track was made.
struct TrackMaking {
    std::string program;
    std::string version;
    int window = 0;
    std::optional<int> order;  // the autoregressive program's
    std::string summary;
    double period = 3;
    std::optional<long long> bin;  // the bases an interval spans, where the track is binned from its windows
};

// "strength of the period-3 signal, ft_spectrogram 1.0.0, window 128, order
// 10, summary mean, bin 64": the period printed shortest.
std::string track_description(const TrackMaking& making);

// The bedGraph track line: a name genome browsers show, and a description.
void write_bedgraph_track_line(ByteSink& sink, const std::string& name, const std::string& description);

// The bedGraph lines of one record's points, written a block at a time as
// they come: record, start, end, strength, tab-separated. The record's name
// is held once (escaped only where it holds a control character, so that
// every line stays one line with four fields), not once a line.
class BedGraphLines {
public:
    BedGraphLines(ByteSink& sink, const std::string& record);
    ~BedGraphLines() = default;
    BedGraphLines(const BedGraphLines&) = delete;
    BedGraphLines& operator=(const BedGraphLines&) = delete;
    void write(std::span<const TrackPoint> points);

private:
    ByteSink& sink_;
    std::string escaped_;  // empty where the name needs no escape
    std::string_view record_;
    std::string block_;
};

// One tab-separated line per point: record, start, end, strength.
void write_bedgraph(ByteSink& sink, const std::string& record, std::span<const TrackPoint> points);

}  // namespace dnaspec
