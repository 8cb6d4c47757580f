#include "program/draw_record.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "figure/figure_layout.hpp"
#include "figure/svg_figure.hpp"
#include "outputs/bmp_writer.hpp"
#include "outputs/matrix_writer.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/output_files.hpp"
#include "outputs/period_track.hpp"
#include "outputs/png_writer.hpp"
#include "picture/geometry.hpp"
#include "picture/picture.hpp"

namespace dnaspec {
namespace {

constexpr int minimum_plot_size = 256;

// A number as it reads shortest: 3, 10.4.
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Where the record's first position is labelled, less one.
long long label_offset(const DrawSettings& draw, const LoadedRecord& record) {
    return static_cast<long long>(draw.positional.seq_offset) + (record.region_start > 0 ? record.region_start - 1 : 0);
}


// An option run's picture is checked against its format's limits before any
// window is computed (the positional form keeps its memory failure). The
// canvas of every format is held in memory within a BMP's 4 GiB.
void check_picture_size(const Options& options, const Run& run) {
    if (!options.any_option || options.no_image) return;
    const auto canvas = [&](int columns) {
        return canvas_size(run.frequency_points, columns, run.sequence_length(), run.seq_offset);
    };
    const auto within_sides = [](std::int64_t rows, std::int64_t columns) {
        return rows <= png_side_limit && columns <= png_side_limit;
    };
    struct Limit {
        const char* text;
        std::function<bool(int)> fits;
    };
    std::vector<Limit> limits;
    const Limit in_memory = {"a picture is drawn in at most 4 GiB of pixels", [&](int d) { return fits_bmp(canvas(d)); }};
    switch (options.output_format) {
        case ImageFormat::bmp:
            limits.push_back({"a BMP file holds at most 4 GiB", [&](int d) { return fits_bmp(canvas(d)); }});
            break;
        case ImageFormat::png:
            limits.push_back({"a PNG is at most 1000000 pixels a side", [&](int d) {
                                  const CanvasSize size = canvas(d);
                                  return within_sides(size.rows, size.columns);
                              }});
            limits.push_back(in_memory);
            break;
        case ImageFormat::svg:
            limits.push_back({"an SVG figure embeds a plot of at most 1000000 pixels a side",
                              [&](int d) { return within_sides(run.frequency_points, d); }});
            limits.push_back(in_memory);
            break;
    }
    const auto fits_all = [&](int d) {
        for (const Limit& limit : limits)
            if (!limit.fits(d)) return false;
        return true;
    };
    for (const Limit& limit : limits)
        if (!limit.fits(run.display_columns))
            fail(failure::PictureTooLarge{limit.text, largest_fitting_columns(fits_all)});
}

const char* summary_name(ColumnSummary summary) {
    switch (summary) {
        case ColumnSummary::mean: return "mean";
        case ColumnSummary::max: return "max";
        case ColumnSummary::sample: break;
    }
    return "sample";
}

const char* taper_name(Taper taper) {
    switch (taper) {
        case Taper::hann: return "hann";
        case Taper::none: return "none";
        case Taper::raised_cosine: break;
    }
    return "raised-cosine";
}

// The figure's default title: what is drawn, and how.
std::string figure_title(const DrawSettings& draw, const LoadedRecord& record) {
    const ProgramCommandLine& program = draw.program.command_line;
    std::string title =
        record.name.empty() ? std::string("record ") + std::to_string(draw.positional.entry) : record.name;
    if (record.region_start > 0)
        title += ":" + std::to_string(record.region_start) + "-" +
                 std::to_string(record.region_start + record.positions - 1);
    title += std::string("  ") + program.name + ", window " + std::to_string(draw.positional.window_length);
    if (program.takes_prediction_order) title += ", order " + std::to_string(draw.positional.prediction_order);
    return title;
}

// The figure's colour bar: the scale as painted, between the ends painted.
FigureScale figure_scale(const ColourScale& scale, const ColourLimits& ends) {
    if (scale.kind == ScaleKind::linear) return LinearScale{ends.low, ends.high};
    if (scale.limits) return LevelScale{ends.low, ends.high};
    return LogScale{scale.range_db};
}

// The picture as a figure, written into sink: its plot area embedded pixel
// for pixel (its PNG streamed as base64, never held), vector axes in the
// record's coordinates, the colour bar of its scale, a title and how it was made.
void write_figure(ByteSink& sink, const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry,
                  const ColourScale& scale, const Provenance& made, const Image& picture) {
    const Options& options = draw.options;
    FigureContent content;
    content.columns = geometry.display_columns;
    content.rows = geometry.frequency_points;
    content.first_position = static_cast<long long>(geometry.seq_offset) + 1;
    content.last_position =
        std::max(content.first_position, static_cast<long long>(geometry.seq_offset) + geometry.sequence_length);
    content.scale = figure_scale(scale, made.limits);
    content.colours = scale.colours;
    content.title = options.title.value_or(figure_title(draw, record));
    content.width = options.width.value_or(default_figure_width());
    content.height = options.height.value_or(default_figure_height(content.width));
    content.software = software_text(made);
    content.command = shell_command(made.command);
    content.description = "Spectrogram of " + (made.region ? *made.region : made.record) + " by " + content.software +
                          ", window " + std::to_string(made.window) +
                          (made.order ? ", order " + std::to_string(*made.order) : std::string()) + ". Colour scale: " +
                          colour_bar_caption(content.scale, content.colours);
    const SvgParts parts = svg_figure_parts(content);
    sink.write(parts.before_plot);
    write_png_base64(sink, picture,
                     {plot_first_row, plot_first_column, geometry.display_columns, geometry.frequency_points});
    sink.write(parts.after_plot);
}

std::string scale_name(ScaleKind kind) { return kind == ScaleKind::log ? "log" : "linear"; }

}  // namespace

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
    run.display_columns = std::max(run.display_columns, minimum_plot_size);
    run.summary = draw.options.summary;
    // By default every base is seen by at least two of a column's windows.
    run.step = draw.options.step.value_or(std::max(1, draw.positional.window_length / 2));
    run.taper = draw.options.taper;
    return run;
}

Provenance analysis_provenance(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry) {
    const ProgramCommandLine& program = draw.program.command_line;
    Provenance made;
    made.program = program.name;
    made.version = SPECTROGRAM_VERSION;
    made.record = record.name;
    if (record.region_start > 0)
        made.region = record.name + ":" + std::to_string(record.region_start) + "-" +
                      std::to_string(record.region_start + record.positions - 1);
    made.window = draw.positional.window_length;
    const Run run = run_of(draw, record);
    if (program.takes_prediction_order)
        made.order = draw.positional.prediction_order;
    else
        made.taper = taper_name(run.taper);
    made.rows = geometry.frequency_points;
    made.columns = geometry.display_columns;
    made.summary = summary_name(run.summary);
    if (run.summary != ColumnSummary::sample) made.step = run.step;
    made.command = draw.options.command;
    return made;
}

void write_record(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry,
                  const Analysis& analysis, const ColourScale& scale, Provenance made, const RecordSinks& sinks) {
    const Options& options = draw.options;
    const ColourScale settled = settled_scale(analysis.matrix, scale);
    made.scale = scale_name(settled.kind);
    made.colours = std::string(colour_map_name(settled.colours));
    made.limits = painted_limits(analysis.matrix, settled);
    made.command = options.command;
    if (sinks.image) {
        const Image picture = render_picture(analysis.matrix, geometry, settled, draw.pool);
        // BMP has no place for text; the other formats say how they were made.
        switch (options.output_format) {
            case ImageFormat::bmp: write_bmp(*sinks.image, picture); break;
            case ImageFormat::png:
                write_png(*sinks.image, picture,
                          {{"Software", software_text(made)}, {"Description", shell_command(made.command)}});
                break;
            case ImageFormat::svg: write_figure(*sinks.image, draw, record, geometry, settled, made, picture); break;
        }
    }
    if (sinks.matrix) {
        switch (options.matrix_format) {
            case MatrixFormat::npy: write_npy(*sinks.matrix, analysis.matrix); break;
            case MatrixFormat::tsv: write_tsv(*sinks.matrix, analysis.matrix, analysis.axes, meta_lines(made)); break;
            case MatrixFormat::npz: write_npz(*sinks.matrix, analysis.matrix, analysis.axes, meta_json(made)); break;
        }
    }
    if (sinks.track || sinks.shared_track) {
        const std::vector<TrackPoint> track = period_track(analysis.matrix, analysis.axes, options.period);
        if (sinks.track) {
            write_track_line(*sinks.track, draw, record.name, made);
            write_bedgraph(*sinks.track, record.name, track);
        }
        if (sinks.shared_track) write_bedgraph(*sinks.shared_track, record.name, track);
    }
}

std::vector<std::string> setting_parts(const DrawSettings& draw) {
    std::vector<std::string> parts = {std::to_string(draw.positional.window_length)};
    if (draw.program.command_line.takes_prediction_order)
        parts.push_back(std::to_string(draw.positional.prediction_order));
    return parts;
}

OutputNaming output_naming(const DrawSettings& draw) {
    return OutputNaming{draw.positional.input_file, draw.program.command_line.tag, setting_parts(draw),
                        draw.options.output_format, draw.options.output,           draw.options.matrix,
                        draw.options.track,          draw.options.any_option};
}

void refuse_unwritable_positions(const DrawSettings& draw, const LoadedRecord& record) {
    const long long last = label_offset(draw, record) + record.positions;
    if (!draw.options.any_option || last <= std::numeric_limits<int>::max()) return;
    fail_option("seq_offset " + std::to_string(draw.positional.seq_offset) +
                (record.region_start > 0 ? " plus the region's start " + std::to_string(record.region_start)
                                         : std::string()) +
                " puts the last position at " + std::to_string(last) + ", beyond " +
                std::to_string(std::numeric_limits<int>::max()));
}

std::vector<RunPath> run_inputs(const DrawSettings& draw) {
    std::vector<RunPath> inputs;
    const std::string& sequence = draw.positional.input_file;
    if (sequence != "-") {
        inputs.push_back({sequence, "the sequence file"});
        inputs.push_back({sequence + ".fai", "the index"});
        inputs.push_back({sequence + ".gzi", "the index"});
    }
    inputs.push_back({draw.settings.sequence_buffer.parameter_file, "the parameter file"});
    return inputs;
}

std::vector<RunPath> record_outputs(const DrawSettings& draw, const OutputPaths& paths) {
    std::vector<RunPath> outputs;
    if (!draw.options.no_image) outputs.push_back({paths.image, draw.options.output ? "-o" : "the image"});
    if (paths.matrix) outputs.push_back({*paths.matrix, "--matrix"});
    if (paths.track) outputs.push_back({*paths.track, "--track"});
    return outputs;
}

void write_track_line(ByteSink& sink, const DrawSettings& draw, const std::string& record, const Provenance& made) {
    const std::string period = shortest(draw.options.period);
    write_bedgraph_track_line(
        sink, (record.empty() ? std::string() : record + " ") + "period " + period,
        track_description({made.program, made.version, made.window, made.order, made.summary, draw.options.period}));
}

RecordSinks open_sinks(PendingOutputs& outputs, const OutputPaths& paths, ByteSink* shared_track, bool with_image) {
    RecordSinks sinks;
    sinks.image = with_image ? &outputs.add(paths.image) : nullptr;
    sinks.matrix = paths.matrix ? &outputs.add(*paths.matrix) : nullptr;
    sinks.track = paths.track ? &outputs.add(*paths.track) : nullptr;
    sinks.shared_track = shared_track;
    return sinks;
}

PlotGeometry record_geometry(const DrawSettings& draw, const LoadedRecord& record) {
    const Run run = run_of(draw, record);
    return plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
}

AnalysedRecord analyse_record(const DrawSettings& draw, LoadedRecord record, const OutputPaths& paths) {
    const Run run = run_of(draw, record);
    check_picture_size(draw.options, run);
    PlotGeometry geometry{.frequency_points = run.frequency_points, .display_columns = run.display_columns};
    if (!draw.options.no_image)
        geometry = plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    Analysis analysis = run_sliding_window_analysis(run, evaluation, draw.program.driver(run, evaluation));
    record.bases = {};
    return {record.name, std::move(record), paths, geometry, std::move(analysis)};
}

void paint_record(const DrawSettings& draw, const AnalysedRecord& analysed, const ColourScale& scale,
                  ByteSink* shared_track) {
    PendingOutputs outputs;
    StringSink shared_lines;
    const RecordSinks sinks =
        open_sinks(outputs, analysed.paths, shared_track ? &shared_lines : nullptr, !draw.options.no_image);
    write_record(draw, analysed.record, analysed.geometry, analysed.analysis, scale,
                 analysis_provenance(draw, analysed.record, analysed.geometry), sinks);
    outputs.commit();
    if (shared_track) shared_track->write(shared_lines.bytes());
}

namespace {

// The matrix and track of a run without a picture, written as the columns
// are computed, a block at a time, so that neither needs the whole matrix: a
// column per base of a bacterial genome streams in a few megabytes. A .npy
// goes out column after column (NumPy reads the same array); a .tsv and a
// .npz are made from the whole matrix (see draw_record).
void stream_outputs(const DrawSettings& draw, const LoadedRecord& record, const Run& run, const Evaluation& evaluation,
                    const Provenance& made, const RecordSinks& sinks) {
    const SlidingWindowDriver driver = draw.program.driver(run, evaluation);
    const MatrixAxes axes = analysis_axes(run, driver);
    if (sinks.matrix) {
        const std::size_t shape[] = {static_cast<std::size_t>(run.frequency_points),
                                     static_cast<std::size_t>(run.display_columns)};
        write_npy_header(*sinks.matrix, "<f4", shape, NpyOrder::column_after_column);
    }
    if (sinks.track) write_track_line(*sinks.track, draw, record.name, made);
    PeriodTrack track(axes, draw.options.period);
    std::vector<TrackPoint> done;
    const auto write_done = [&] {
        if (sinks.track) write_bedgraph(*sinks.track, record.name, done);
        if (sinks.shared_track) write_bedgraph(*sinks.shared_track, record.name, done);
        done.clear();
    };
    // Blocks of about 16 MiB of values, wide enough to keep every thread busy.
    constexpr std::size_t block_values = std::size_t{1} << 22;
    const int block_columns = static_cast<int>(
        std::clamp<std::size_t>(block_values / static_cast<std::size_t>(run.frequency_points), 64,
                                static_cast<std::size_t>(std::max(64, run.display_columns))));
    run_column_blocks(run, evaluation, driver, block_columns, [&](int first, const CombinedMatrix& block) {
        if (sinks.matrix) write_npy_columns(*sinks.matrix, block);
        if (sinks.track || sinks.shared_track) {
            track.add(first, block, done);
            write_done();
        }
    });
    track.finish(done);
    write_done();
}

}  // namespace

void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 ByteSink* shared_track) {
    const Options& options = draw.options;
    const Run run = run_of(draw, record);
    check_picture_size(options, run);
    // A picture too large to draw fails here, before any spectrum is computed.
    // Without a picture only its rows and columns are needed.
    PlotGeometry geometry{.frequency_points = run.frequency_points, .display_columns = run.display_columns};
    if (!options.no_image)
        geometry = plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    PendingOutputs outputs;
    // Only a record drawn whole has lines in the shared track: they wait here
    // until the record's own files are in place.
    StringSink shared_lines;
    const RecordSinks sinks = open_sinks(outputs, paths, shared_track ? &shared_lines : nullptr, !options.no_image);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    if (options.no_image && options.matrix_format == MatrixFormat::npy) {
        stream_outputs(draw, record, run, evaluation, analysis_provenance(draw, record, geometry), sinks);
    } else {
        const Analysis analysis = run_sliding_window_analysis(run, evaluation, draw.program.driver(run, evaluation));
        write_record(draw, record, geometry, analysis, options.scale, analysis_provenance(draw, record, geometry),
                     sinks);
    }
    outputs.commit();
    if (shared_track) shared_track->write(shared_lines.bytes());
}

}  // namespace dnaspec
