#include "program/draw_settings.hpp"

#include <algorithm>
#include <limits>

#include "analysis/track_bins.hpp"
#include "base/rounded_division.hpp"
#include "base/run_failure.hpp"

namespace dnaspec {
namespace {

constexpr int minimum_plot_size = 256;

// The plot columns of a record or region of positions positions.
int display_columns_of(const DrawSettings& draw, long long positions) {
    int columns = draw.settings.display_columns < 1 ? static_cast<int>(positions) : draw.settings.display_columns;
    // A short record or region gets a column for every N positions at most.
    if (draw.options.bases_per_column && draw.settings.display_columns >= 1) {
        const long long per = *draw.options.bases_per_column;
        const long long most = (positions + per - 1) / per;
        columns = static_cast<int>(std::min<long long>(columns, most));
    }
    // Summarised columns share the positions out whatever their number, so
    // --columns and --bases-per-column are taken as asked; the parameter
    // file's columns, and every sampled picture, keep the positional form's
    // least plot width.
    const bool asked = draw.options.columns || draw.options.bases_per_column;
    if (!(asked && draw.options.summary != ColumnSummary::sample)) columns = std::max(columns, minimum_plot_size);
    return std::max(columns, 1);
}

// The run of record's bases showing record positions shown (of a piece).
Run piece_run(Run run, const LoadedRecord& record, const RecordPiece& piece, const PositionStretch& shown,
              long long offset) {
    const long long region_first = record.region_start - 1;
    run.first_position = record.first_position + static_cast<std::size_t>(shown.first - region_first);
    run.positions = static_cast<int>(shown.end - shown.first);
    run.seq_offset = static_cast<int>(offset + shown.first);
    run.display_columns = piece.columns;
    run.record_columns = RecordColumns{piece.grid, shown.first};
    return run;
}

}  // namespace

long long label_offset(const DrawSettings& draw, const LoadedRecord& record) {
    return static_cast<long long>(draw.positional.seq_offset) + (record.region_start > 0 ? record.region_start - 1 : 0);
}

Run run_of(const DrawSettings& draw, const LoadedRecord& record) {
    Run run;
    run.sequence = record.bases;
    run.first_position = record.first_position;
    run.positions = static_cast<int>(record.positions);
    run.window_length = draw.positional.window_length;
    run.prediction_order = draw.positional.prediction_order;
    // A region is labelled as a run on the region alone offset to its place in the record.
    run.seq_offset = static_cast<int>(label_offset(draw, record));
    run.frequency_points = std::max(draw.settings.frequency_points, minimum_plot_size);
    run.display_columns = display_columns_of(draw, record.positions);
    run.summary = draw.options.summary;
    // By default every base is seen by at least two of a column's windows.
    run.step = draw.options.step.value_or(std::max(1, draw.positional.window_length / 2));
    run.taper = draw.options.taper;
    if (const std::optional<RecordPiece> piece = record_piece_of(draw, record))
        return piece_run(run, record, *piece, piece->shown, draw.positional.seq_offset);
    return run;
}

Run track_run_of(const DrawSettings& draw, const LoadedRecord& record) {
    const Run run = run_of(draw, record);
    if (const std::optional<RecordPiece> piece = record_piece_of(draw, record))
        return piece_run(run, record, *piece, piece->track, draw.positional.seq_offset);
    return run;
}

RecordPiece record_piece(const DrawSettings& draw, long long record_length, long long region_first,
                         long long region_end) {
    // The grid's positions are counted in 32 bits, as every labelled position is.
    const long long last = draw.positional.seq_offset + record_length;
    if (record_length > std::numeric_limits<int>::max() || last > std::numeric_limits<int>::max())
        fail_option("--record-columns lays the region out on its whole record, whose last position " +
                    std::to_string(last) + " lies beyond " + std::to_string(std::numeric_limits<int>::max()));
    RecordPiece piece;
    piece.grid.length = record_length;
    piece.grid.columns = display_columns_of(draw, record_length);
    const std::vector<PositionStretch> stretches = column_partition(static_cast<int>(record_length), piece.grid.columns);
    // The stretches' first positions never decrease, so the columns beginning in the region are consecutive.
    const auto begins_before = [](const PositionStretch& stretch, long long position) { return stretch.first < position; };
    const auto first = std::lower_bound(stretches.begin(), stretches.end(), region_first, begins_before);
    const auto end = std::lower_bound(first, stretches.end(), region_end, begins_before);
    if (first == end)
        fail_option("--record-columns: none of the record's " + std::to_string(piece.grid.columns) +
                    " columns begins in positions " + std::to_string(region_first + 1) + "-" +
                    std::to_string(region_end) + " (a column stands for about " +
                    std::to_string(ceil_divide(record_length, piece.grid.columns)) + " positions)");
    piece.grid.first = static_cast<int>(first - stretches.begin());
    piece.columns = static_cast<int>(end - first);
    piece.shown = {first->first, end == stretches.end() ? record_length : end->first};

    // The bins, aligned to multiples of the bin in the labelled coordinates,
    // the first beginning at the record's start.
    const long long offset = draw.positional.seq_offset;
    const long long bin = draw.options.track_bin.value_or(
        draw.options.step.value_or(std::max(1, draw.positional.window_length / 2)));
    const long long bin_start = region_first == 0 ? 0 : ceil_divide(offset + region_first, bin) * bin - offset;
    piece.track = {region_end, region_end};
    if (bin_start < region_end) {
        const long long last_bin = floor_divide(offset + region_end - 1, bin);
        piece.track = {bin_start, std::min(record_length, (last_bin + 1) * bin - offset)};
    }

    const long long half = half_window(draw.positional.window_length);
    long long kept_first = region_first;
    if (!draw.options.tracks.empty() && piece.track.first < piece.track.end) {
        Run shape;
        shape.window_length = draw.positional.window_length;
        const long long call = std::max(1LL, draw.program.period_driver(shape, draw.options.period).call_windows);
        const long long whole_first = std::max(piece.track.first, half);
        kept_first = std::min(kept_first, record_call_start(whole_first, draw.positional.window_length, call));
    }
    piece.kept = {std::max(0LL, kept_first - half),
                  std::min(record_length, std::max({region_end, piece.shown.end, piece.track.end}) + half)};
    return piece;
}

std::optional<RecordPiece> record_piece_of(const DrawSettings& draw, const LoadedRecord& record) {
    if (!draw.options.record_columns || record.region_start < 1) return std::nullopt;
    const long long region_first = record.region_start - 1;
    return record_piece(draw, record.record_length, region_first, region_first + record.positions);
}

}  // namespace dnaspec
