#include "program/draw_record.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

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
    run.summary = draw.options.summary;
    // By default every base is seen by at least two of a column's windows.
    run.step = draw.options.step.value_or(std::max(1, draw.positional.window_length / 2));
    run.taper = draw.options.taper;
    return run;
}

// An option run's picture is checked against its format's limits before any
// window is computed (the positional form keeps its memory failure). The
// canvas of every format is held in memory within a BMP's 4 GiB.
void check_picture_size(const Options& options, const Run& run) {
    if (!options.any_option || options.no_image) return;
    const auto canvas = [&](int columns) {
        return canvas_size(run.frequency_points, columns, run.sequence_length(), run.seq_offset);
    };
    const auto within_sides = [&](std::int64_t rows, std::int64_t columns) {
        return rows <= png_side_limit && columns <= png_side_limit;
    };
    struct Limit {
        const char* text;
        std::function<bool(int)> fits;
    };
    std::vector<Limit> limits;
    const char* memory_limit = "a picture is drawn in at most 4 GiB of pixels";
    switch (options.output_format) {
        case ImageFormat::bmp:
            limits.push_back({"a BMP file holds at most 4 GiB", [&](int d) { return fits_bmp(canvas(d)); }});
            break;
        case ImageFormat::png:
            limits.push_back({"a PNG is at most 1000000 pixels a side", [&](int d) {
                                  const CanvasSize size = canvas(d);
                                  return within_sides(size.rows, size.columns);
                              }});
            limits.push_back({memory_limit, [&](int d) { return fits_bmp(canvas(d)); }});
            break;
        case ImageFormat::svg:
            limits.push_back({"an SVG figure embeds a plot of at most 1000000 pixels a side",
                              [&](int d) { return within_sides(run.frequency_points, d); }});
            limits.push_back({memory_limit, [&](int d) { return fits_bmp(canvas(d)); }});
            break;
    }
    for (const Limit& limit : limits) {
        if (limit.fits(run.display_columns)) continue;
        fail(failure::PictureTooLarge{limit.text, largest_fitting_columns([&](int d) {
                                          for (const Limit& each : limits)
                                              if (!each.fits(d)) return false;
                                          return true;
                                      })});
    }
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

namespace {

// The matrix and track of a run without a picture, written as the columns
// are computed, a block at a time, so that neither needs the whole matrix: a
// column per base of a bacterial genome streams in a few megabytes. A .npy
// goes out column after column (NumPy reads the same array); a .tsv is
// written row after row, so it is made from the whole matrix.
void stream_outputs(const DrawSettings& draw, const LoadedRecord& record, const Run& run,
                    const Evaluation& evaluation, ByteSink* matrix_sink, ByteSink* track_sink, ByteSink* shared_track) {
    const Options& options = draw.options;
    const SlidingWindowDriver driver = draw.program.driver(run, evaluation);
    const MatrixAxes axes = analysis_axes(run, driver);
    if (matrix_sink) write_npy_header(*matrix_sink, run.frequency_points, run.display_columns, NpyOrder::column_after_column);
    if (track_sink) write_track_line(*track_sink, draw, record.name);
    PeriodTrack track(axes, options.period);
    std::vector<TrackPoint> done;
    const auto write_done = [&] {
        if (track_sink) write_bedgraph(*track_sink, record.name, done);
        if (shared_track) write_bedgraph(*shared_track, record.name, done);
        done.clear();
    };
    // Blocks of about 16 MiB of values, and at least one column a thread.
    constexpr std::size_t block_values = std::size_t{1} << 22;
    const int block_columns = static_cast<int>(std::clamp<std::size_t>(
        block_values / static_cast<std::size_t>(run.frequency_points), 64, static_cast<std::size_t>(run.display_columns)));
    run_column_blocks(run, evaluation, driver, block_columns, [&](int first, const CombinedMatrix& block) {
        if (matrix_sink) write_npy_columns(*matrix_sink, block);
        if (track_sink || shared_track) {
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
    const std::optional<PlotGeometry> geometry =
        options.no_image ? std::nullopt
                         : std::optional(plot_geometry(run.frequency_points, run.display_columns,
                                                       run.sequence_length(), run.seq_offset));
    PendingOutputs outputs;
    ByteSink* image_sink = options.no_image ? nullptr : &outputs.add(paths.image);
    ByteSink* matrix_sink = paths.matrix ? &outputs.add(*paths.matrix) : nullptr;
    ByteSink* track_sink = paths.track ? &outputs.add(*paths.track) : nullptr;
    const Evaluation evaluation{draw.mode, draw.mode == EvaluationMode::reference ? 1U : options.threads};
    if (!image_sink && options.matrix_format == MatrixFormat::npy) {
        stream_outputs(draw, record, run, evaluation, matrix_sink, track_sink, shared_track);
        outputs.commit();
        return;
    }

    const Analysis analysis = run_sliding_window_analysis(run, evaluation, draw.program.driver(run, evaluation));
    if (image_sink) {
        const Image picture = render_picture(analysis.matrix, *geometry, options.scale, evaluation.threads);
        switch (options.output_format) {
            case ImageFormat::bmp: write_bmp(*image_sink, picture); break;
            case ImageFormat::png: write_png(*image_sink, picture); break;
            case ImageFormat::svg:
                image_sink->write(figure_of(draw, record, run, *geometry, analysis, picture));
                break;
        }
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
