#include "program/draw_record.hpp"

#include <algorithm>
#include <cstdio>

#include "figure/figure_layout.hpp"
#include "figure/svg_figure.hpp"
#include "outputs/bmp_writer.hpp"
#include "outputs/matrix_writer.hpp"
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

Run run_of(const DrawSettings& draw, const LoadedRecord& record) {
    Run run;
    run.sequence = record.bases;
    run.first_position = record.first_position;
    run.positions = static_cast<int>(record.positions);
    run.window_length = draw.positional.window_length;
    run.prediction_order = draw.positional.prediction_order;
    // A region is labelled as a run on the region alone offset to its place in the record.
    run.seq_offset =
        static_cast<int>(draw.positional.seq_offset + (record.region_start > 0 ? record.region_start - 1 : 0));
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

// The picture as a figure: its plot area embedded pixel for pixel, vector
// axes in the record's coordinates, the colour bar of its scale, a title.
std::string figure_of(const DrawSettings& draw, const LoadedRecord& record, const Run& run,
                      const PlotGeometry& geometry, const Analysis& analysis, const Image& picture) {
    const Options& options = draw.options;
    FigureContent content;
    content.png = encode_png(plot_area(picture, geometry));
    content.columns = geometry.display_columns;
    content.rows = geometry.frequency_points;
    content.first_position = static_cast<long long>(run.seq_offset) + 1;
    content.last_position =
        std::max(content.first_position, static_cast<long long>(run.seq_offset) + run.sequence_length());
    if (options.scale.kind == ScaleKind::log)
        content.scale = LogScale{options.scale.range_db};
    else
        content.scale = LinearScale{analysis.matrix.min_value, analysis.matrix.max_value};
    content.title = options.title.value_or(figure_title(draw, record));
    content.width = options.width.value_or(default_figure_width());
    content.height = options.height.value_or(default_figure_height(content.width));
    return svg_figure(content);
}

}  // namespace

std::vector<std::string> setting_parts(const DrawSettings& draw) {
    std::vector<std::string> parts = {std::to_string(draw.positional.window_length)};
    if (draw.program.command_line.takes_prediction_order)
        parts.push_back(std::to_string(draw.positional.prediction_order));
    return parts;
}

OutputNaming output_naming(const DrawSettings& draw) {
    return OutputNaming{draw.positional.input_file, draw.program.command_line.tag, setting_parts(draw),
                        draw.options.output_format, draw.options.output,           draw.options.matrix,
                        draw.options.track};
}

void write_track_line(ByteSink& sink, const DrawSettings& draw, const std::string& record) {
    const std::string period = shortest(draw.options.period);
    write_bedgraph_track_line(sink, (record.empty() ? std::string() : record + " ") + "period " + period,
                              "strength of the period-" + period + " signal, " + draw.program.command_line.name +
                                  " window " + std::to_string(draw.positional.window_length));
}

void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 ByteSink* shared_track) {
    const Options& options = draw.options;
    const Run run = run_of(draw, record);
    // A picture too large to draw fails here, before any spectrum is computed.
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    PendingOutputs outputs;
    ByteSink& image_sink = outputs.add(paths.image);
    ByteSink* matrix_sink = paths.matrix ? &outputs.add(*paths.matrix) : nullptr;
    ByteSink* track_sink = paths.track ? &outputs.add(*paths.track) : nullptr;

    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    const Analysis analysis = draw.program.analyse(run, evaluation);
    const Image picture = render_picture(analysis.matrix, geometry, options.scale, draw.pool);
    switch (options.output_format) {
        case ImageFormat::bmp: write_bmp(image_sink, picture); break;
        case ImageFormat::png: write_png(image_sink, picture); break;
        case ImageFormat::svg: image_sink.write(figure_of(draw, record, run, geometry, analysis, picture)); break;
    }
    if (matrix_sink) {
        if (options.matrix_format == MatrixFormat::npy)
            write_npy(*matrix_sink, analysis.matrix);
        else
            write_tsv(*matrix_sink, analysis.matrix, analysis.axes);
    }
    if (track_sink || shared_track) {
        const std::vector<TrackPoint> track = period_track(analysis.matrix, analysis.axes, options.period);
        if (track_sink) {
            write_track_line(*track_sink, draw, record.name);
            write_bedgraph(*track_sink, record.name, track);
        }
        if (shared_track) write_bedgraph(*shared_track, record.name, track);
    }
    outputs.commit();
}

}  // namespace dnaspec
