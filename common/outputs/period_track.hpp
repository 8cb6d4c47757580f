#pragma once
// A genome track of one period's strength along the record: for every
// distinct window position the plot shows, the stretch its column stands
// for and the column's value at the frequency row nearest 1/period divided by
// the mean of that column's values over all rows. About 1 in random
// sequence; well above 1 where the sequence repeats every period bases (3 in
// protein-coding DNA). A column of no data (NaN) is a gap: its stretch is
// not written, as genome browsers expect of missing data.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outputs/byte_sink.hpp"
#include "analysis/combined_matrix.hpp"

namespace dnaspec {

// The stretch [start, end) a plot column stands for, in the axis's
// coordinates (0-based; up to the next position shown, the last one to the
// end of what is drawn), and the period's strength there (0 in a column of zeros).
struct TrackPoint {
    long long start = 0;
    long long end = 0;
    double strength = 0.0;
};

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
};

// "strength of the period-3 signal, ft_spectrogram 1.0.0, window 128, order
// 10, summary mean": the period printed shortest.
std::string track_description(const TrackMaking& making);

// The bedGraph track line: a name genome browsers show, and a description.
void write_bedgraph_track_line(ByteSink& sink, const std::string& name, const std::string& description);

// One tab-separated line per point: record, start, end, strength.
void write_bedgraph(ByteSink& sink, const std::string& record, std::span<const TrackPoint> points);

}  // namespace dnaspec
