/*
 * Reads one period's strength off a matrix column by column and writes the resulting stretches as
 * bedGraph text. Columns must come in plot order: a new position closes the stretch before it, so
 * a point may stay open between calls until the track is finished. The text side gathers lines in
 * a block, handed to the sink when full and at the end of a call.
 */
#include "outputs/period_track.hpp"

#include <cmath>
#include <charconv>
#include <cstdio>

#include "base/one_line.hpp"

namespace dnaspec {
namespace {

int row_nearest(const std::vector<double>& row_frequency, double frequency) {
    int nearest = 0;
    // Only a strictly nearer row wins, so of two equally near the earlier is kept; an empty list
    // gives 0.
    for (std::size_t f = 1; f < row_frequency.size(); ++f)
        if (std::fabs(row_frequency[f] - frequency) <
            std::fabs(row_frequency[static_cast<std::size_t>(nearest)] - frequency))
            nearest = static_cast<int>(f);
    return nearest;
}

// A track line's quoted value may hold no double quote, and no control
// character that could end or split the line.
std::string unquoted(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '\n' || c == '\r' || c == '\t') c = ' ';
    return one_line(text);
}

}  // namespace

PeriodTrack::PeriodTrack(const MatrixAxes& axes, double period)
    : axes_(axes), row_(row_nearest(axes.row_frequency, 1.0 / period)) {}

void PeriodTrack::add(int first_column, const CombinedMatrix& block, std::vector<TrackPoint>& done) {
    for (int c = 0; c < block.columns; ++c) {
        const long long position = axes_.column_position[static_cast<std::size_t>(first_column + c)];
        // A stretch still open already ends at end_position, so finish can emit it as it is.
        if (position >= axes_.end_position) return;
        // Without seen_, a first column at position 0 would pass for a repeat of the initial
        // last_position_.
        if (seen_ && position == last_position_) continue;
        seen_ = true;
        last_position_ = position;
        // The stretch before ends where this column's begins.
        if (open_) {
            // Closing comes before the NaN test, so a gap also ends the stretch before it.
            // Positions 0, 10, 10, 20 with end 25 give 0-10, 10-20 and 20-25.
            open_->end = position;
            done.push_back(*open_);
            open_.reset();
        }
        double sum = 0.0;
        // One NaN among the rows makes the mean NaN, and so the whole column a gap.
        for (int f = 0; f < block.rows; ++f) sum += block.at(f, c);
        const double mean = sum / block.rows;
        // A column of no data leaves a gap.
        if (std::isnan(mean)) continue;
        // The end is provisional until a later position replaces it. Values 1, 2 and 6 have mean
        // 3, so a chosen row holding 6 gives strength 2; a mean not above zero gives 0 instead of
        // a division.
        open_ = TrackPoint{position, axes_.end_position, mean > 0.0 ? block.at(row_, c) / mean : 0.0};
    }
}

void PeriodTrack::finish(std::vector<TrackPoint>& done) {
    if (open_) done.push_back(*open_);
    open_.reset();
}

std::vector<TrackPoint> period_track(const CombinedMatrix& matrix, const MatrixAxes& axes, double period) {
    std::vector<TrackPoint> points;
    PeriodTrack track(axes, period);
    track.add(0, matrix, points);
    track.finish(points);
    return points;
}

std::string track_description(const TrackMaking& making) {
    char period[32];
    std::snprintf(period, sizeof period, "%g", making.period);
    std::string text = std::string("strength of the period-") + period + " signal, " + making.program + " " +
                       making.version + ", window " + std::to_string(making.window);
    if (making.order) text += ", order " + std::to_string(*making.order);
    text += ", summary " + making.summary;
    if (making.bin) text += ", bin " + std::to_string(*making.bin);
    return text;
}

void write_bedgraph_track_line(ByteSink& sink, const std::string& name, const std::string& description) {
    sink.write("track type=bedGraph name=\"" + unquoted(name) + "\" description=\"" + unquoted(description) + "\"\n");
}

namespace {

bool needs_escape(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 letters would otherwise be negative and count
        // as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

// Lines gather to about this many bytes before they go to the sink.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

}  // namespace

BedGraphLines::BedGraphLines(ByteSink& sink, const std::string& record)
    : sink_(sink), escaped_(needs_escape(record) ? one_line(record) : std::string()), record_(record) {
    // record_ now views this object's own member; otherwise it views the caller's string, which
    // must then outlive the object.
    if (!escaped_.empty()) record_ = escaped_;
}

void BedGraphLines::write(std::span<const TrackPoint> points) {
    char number[64];
    const auto put = [&](auto value, auto... format) {
        const std::to_chars_result written = std::to_chars(number, number + sizeof number, value, format...);
        block_.append(number, written.ptr);
    };
    for (const TrackPoint& point : points) {
        block_ += record_;
        block_ += '\t';
        put(point.start);
        block_ += '\t';
        put(point.end);
        block_ += '\t';
        // As printf's %.6g writes it.
        put(point.strength, std::chars_format::general, 6);
        block_ += '\n';
        if (block_.size() >= block_bytes) {
            sink_.write(block_);
            block_.clear();
        }
    }
    // The remainder goes out here, so no lines wait between calls and no closing step is needed.
    if (!block_.empty()) sink_.write(block_);
    block_.clear();
}

void write_bedgraph(ByteSink& sink, const std::string& record, std::span<const TrackPoint> points) {
    BedGraphLines(sink, record).write(points);
}

}  // namespace dnaspec
