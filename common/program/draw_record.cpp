#include "program/draw_record.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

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
    return run;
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
    if (program.takes_prediction_order)
        made.order = draw.positional.prediction_order;
    else
        made.taper = "raised-cosine";
    made.rows = geometry.frequency_points;
    made.columns = geometry.display_columns;
    made.summary = "sample";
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
    const Image picture = render_picture(analysis.matrix, geometry, settled, draw.pool);
    if (sinks.image) {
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
    std::vector<RunPath> outputs = {{paths.image, draw.options.output ? "-o" : "the image"}};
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

RecordSinks open_sinks(PendingOutputs& outputs, const OutputPaths& paths, ByteSink* shared_track) {
    RecordSinks sinks;
    sinks.image = &outputs.add(paths.image);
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
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    Analysis analysis = draw.program.analyse(run, evaluation);
    record.bases = {};
    return {std::move(record), paths, geometry, std::move(analysis)};
}

void paint_record(const DrawSettings& draw, const AnalysedRecord& analysed, const ColourScale& scale,
                  ByteSink* shared_track) {
    PendingOutputs outputs;
    StringSink shared_lines;
    const RecordSinks sinks = open_sinks(outputs, analysed.paths, shared_track ? &shared_lines : nullptr);
    write_record(draw, analysed.record, analysed.geometry, analysed.analysis, scale,
                 analysis_provenance(draw, analysed.record, analysed.geometry), sinks);
    outputs.commit();
    if (shared_track) shared_track->write(shared_lines.bytes());
}

void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 ByteSink* shared_track) {
    const Options& options = draw.options;
    const Run run = run_of(draw, record);
    // A picture too large to draw fails here, before any spectrum is computed.
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    PendingOutputs outputs;
    // Only a record drawn whole has lines in the shared track: they wait here
    // until the record's own files are in place.
    StringSink shared_lines;
    const RecordSinks sinks = open_sinks(outputs, paths, shared_track ? &shared_lines : nullptr);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    const Analysis analysis = draw.program.analyse(run, evaluation);
    write_record(draw, record, geometry, analysis, options.scale, analysis_provenance(draw, record, geometry), sinks);
    outputs.commit();
    if (shared_track) shared_track->write(shared_lines.bytes());
}

}  // namespace dnaspec
