#include "program/repaint.hpp"

#include <algorithm>
#include <limits>

#include "analysis/combination.hpp"
#include "cli/option_checks.hpp"
#include "input/region.hpp"
#include "outputs/npz_reader.hpp"
#include "program/draw_record.hpp"
#include "program/gather_matrix.hpp"

namespace dnaspec {
namespace {

[[noreturn]] void refuse(const std::string& path) {
    fail_option("'" + path + "' is not a matrix archive of these programs (an .npz written by --matrix)");
}

// The picture of rows x columns checked as an analysis run checks its own,
// for a record of positions labelled from seq_offset.
void check_picture(const Options& options, const std::string& path, int rows, int columns, long long positions,
                   long long seq_offset) {
    Run run;
    run.frequency_points = rows;
    run.display_columns = columns;
    run.positions = static_cast<int>(positions);
    run.seq_offset = static_cast<int>(seq_offset);
    try {
        check_picture_size(options, run);
    } catch (const RunFailure& failure) {
        if (const auto* too_large = std::get_if<failure::PictureTooLarge>(&failure.failure))
            fail(failure::PictureTooLarge{too_large->limit, 0, path});
        throw;
    }
}

// The first position of the region the meta names: the record's name, ':'
// and START-END (START-END alone for a record without a name, or after a bare
// ':'), START-END as many positions as the saved columns stand for, so that
// the title's last position is START + positions - 1 within 32 bits.
long long region_start(const std::string& path, const std::string& region, const std::string& record,
                       long long positions) {
    std::string_view span = region;
    if (!record.empty() || span.starts_with(':')) {
        if (!span.starts_with(record + ":")) refuse(path);
        span.remove_prefix(record.size() + 1);
    }
    if (span.empty() || span.find(':') != std::string_view::npos) refuse(path);
    Region parsed;
    try {
        parsed = parse_region(span);
    } catch (const RunFailure&) {
        refuse(path);
    }
    if (parsed.start > std::numeric_limits<int>::max() || parsed.end - parsed.start != positions - 1) refuse(path);
    return parsed.start;
}

}  // namespace

void repaint_from_matrix(const ProgramDescription& program, const Options& options, EvaluationMode mode) {
    const std::vector<std::string>& paths = options.from_matrix;
    // Each meta and picture size is checked before any array is read.
    GatheredMatrix gathered = read_matrix_pieces(paths, [&](const std::string& path, const NpzShape& shape) {
        constexpr int least_plot_size = 256;
        const std::optional<Provenance> meta = read_meta_json(shape.meta);
        // Summarised columns may be fewer than the least plot size, as --columns asked.
        if (!meta || meta->rows != shape.rows || meta->columns != shape.columns || shape.rows < least_plot_size ||
            shape.columns < 1)
            refuse(path);
        if (meta->program != program.command_line.name)
            fail_option("'" + path + "' was made by " + meta->program + ": repaint it with that program");
        // The narrowest labels first: the positions are not yet read.
        check_picture(options, path, shape.rows, shape.columns, 0, 0);
        return *meta;
    });
    SavedMatrix& saved = gathered.saved;
    const Provenance& meta = gathered.meta;
    const std::string& path = paths.front();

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
    record.name = meta.record;
    record.positions = analysis.axes.end_position - seq_offset;
    if (meta.region) record.region_start = region_start(path, *meta.region, meta.record, record.positions);
    check_picture(options, path, analysis.matrix.rows, analysis.matrix.columns, record.positions, seq_offset);
    PlotGeometry geometry = plot_geometry(analysis.matrix.rows, analysis.matrix.columns,
                                          static_cast<int>(record.positions), static_cast<int>(seq_offset));
    Positional positional;
    positional.window_length = meta.window;
    positional.prediction_order = meta.order.value_or(0);
    const Settings settings;
    // Painted as the run that saved it was: its summary's scale unless one is chosen now.
    Options repainting = options;
    repainting.summary = meta.summary == option_name(ColumnSummary::sample) ? ColumnSummary::sample
                         : meta.summary == option_name(ColumnSummary::max)  ? ColumnSummary::max
                                                                             : ColumnSummary::mean;
    if (!options.scale_given) repainting.scale.kind = default_scale(true, repainting.summary);
    geometry.figure_labels = repainting.summary != ColumnSummary::sample;
    const DrawSettings draw{program, repainting, positional, settings, mode, pool};
    OutputPaths outputs_to;
    if (options.output) outputs_to.image = *options.output;
    outputs_to.matrix = options.matrix;
    outputs_to.tracks = options.tracks;
    std::vector<RunPath> archives;
    for (const std::string& archive : paths) archives.push_back({archive, "the matrix archive"});
    refuse_output_clashes(identify_inputs(archives), record_outputs(draw, outputs_to));
    PendingOutputs outputs;
    const RecordSinks sinks = open_sinks(outputs, outputs_to, nullptr, !options.no_image);
    write_record(draw, record, geometry, analysis, repainting.scale, meta, sinks);
    outputs.commit();
}

}  // namespace dnaspec
