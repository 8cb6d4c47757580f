#include "program/draw_settings.hpp"

#include <algorithm>

namespace dnaspec {
namespace {

constexpr int minimum_plot_size = 256;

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
    run.display_columns = draw.settings.display_columns < 1 ? run.sequence_length() : draw.settings.display_columns;
    // A short record or region gets a column for every N positions at most.
    if (draw.options.bases_per_column && draw.settings.display_columns >= 1) {
        const long long per = *draw.options.bases_per_column;
        const long long most = (static_cast<long long>(record.positions) + per - 1) / per;
        run.display_columns = static_cast<int>(std::min<long long>(run.display_columns, most));
    }
    run.summary = draw.options.summary;
    // Summarised columns share the positions out whatever their number, so
    // --columns and --bases-per-column are taken as asked; the parameter
    // file's columns, and every sampled picture, keep the positional form's
    // least plot width.
    const bool asked = draw.options.columns || draw.options.bases_per_column;
    if (!(asked && run.summary != ColumnSummary::sample))
        run.display_columns = std::max(run.display_columns, minimum_plot_size);
    run.display_columns = std::max(run.display_columns, 1);
    // By default every base is seen by at least two of a column's windows.
    run.step = draw.options.step.value_or(std::max(1, draw.positional.window_length / 2));
    run.taper = draw.options.taper;
    return run;
}

}  // namespace dnaspec
