#include "program/repaint.hpp"

#include <algorithm>
#include <limits>

#include "analysis/combination.hpp"
#include "cli/option_checks.hpp"
#include "input/region.hpp"
#include "outputs/npz_reader.hpp"
#include "program/draw_record.hpp"

namespace dnaspec {
namespace {

// One past the last position the saved columns stand for: the end of the
// last column that stands for any positions.
long long end_position(const SavedMatrix& saved) {
    long long end = saved.start.empty() ? 0 : saved.start.front();
    for (std::size_t c = 0; c < saved.start.size(); ++c)
        if (saved.start[c] < saved.end[c]) end = std::max(end, saved.end[c]);
    return end;
}

// Whether the arrays are such as a run writes: at least the least plot size
// of rows and a column, columns in increasing order of position, each stretch within the
// 32-bit positions an axis can count.
bool plausible(const SavedMatrix& saved) {
    constexpr int least_plot_size = 256;
    constexpr long long largest = std::numeric_limits<int>::max();
    // Summarised columns may be fewer, as --columns asked.
    if (saved.matrix.rows < least_plot_size || saved.matrix.columns < 1) return false;
    for (std::size_t c = 0; c < saved.start.size(); ++c) {
        if (saved.start[c] < -largest || saved.end[c] > largest || saved.end[c] < saved.start[c]) return false;
        if (c > 0 && saved.start[c] < saved.start[c - 1]) return false;
    }
    return end_position(saved) - saved.start.front() <= largest;
}

}  // namespace

void repaint_from_matrix(const ProgramDescription& program, const Options& options, EvaluationMode mode) {
    const std::string& path = *options.from_matrix;
    SavedMatrix saved = read_npz(path);
    const std::optional<Provenance> meta = read_meta_json(saved.meta);
    if (!meta || meta->rows != saved.matrix.rows || meta->columns != saved.matrix.columns || !plausible(saved))
        fail_option("'" + path + "' is not a matrix archive of these programs (an .npz written by --matrix)");
    if (meta->program != program.command_line.name)
        fail_option("'" + path + "' was made by " + meta->program + ": repaint it with that program");

    ThreadPool pool(mode == EvaluationMode::reference ? 1U : options.threads);
    Analysis analysis;
    analysis.matrix = std::move(saved.matrix);
    find_extremes(analysis.matrix, pool, pool.threads());
    analysis.axes.row_frequency = std::move(saved.frequency);
    analysis.axes.column_position = saved.start;
    analysis.axes.end_position = end_position(saved);

    // The first column shows the first position, so it carries the axis's offset.
    const long long seq_offset = saved.start.front();
    LoadedRecord record;
    record.name = meta->record;
    record.positions = analysis.axes.end_position - seq_offset;
    if (meta->region) record.region_start = parse_region(*meta->region).start;
    const PlotGeometry geometry = plot_geometry(analysis.matrix.rows, analysis.matrix.columns,
                                                static_cast<int>(record.positions), static_cast<int>(seq_offset));

    Positional positional;
    positional.window_length = meta->window;
    positional.prediction_order = meta->order.value_or(0);
    const Settings settings;
    // Painted as the run that saved it was: its summary's scale unless one is chosen now.
    Options repainting = options;
    repainting.summary = meta->summary == option_name(ColumnSummary::sample) ? ColumnSummary::sample
                         : meta->summary == option_name(ColumnSummary::max)  ? ColumnSummary::max
                                                                             : ColumnSummary::mean;
    if (!options.scale_given) repainting.scale.kind = default_scale(true, repainting.summary);
    const DrawSettings draw{program, repainting, positional, settings, mode, pool};
    OutputPaths paths;
    paths.image = *options.output;
    paths.track = options.track;
    refuse_output_clashes(identify_inputs({{path, "the matrix archive"}}), record_outputs(draw, paths));
    PendingOutputs outputs;
    const RecordSinks sinks = open_sinks(outputs, paths, nullptr, true);
    write_record(draw, record, geometry, analysis, repainting.scale, *meta, sinks);
    outputs.commit();
}

}  // namespace dnaspec
