#include "program/write_record.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <span>
#include <system_error>
#include <thread>

#include "cli/options.hpp"
#include "figure/figure_layout.hpp"
#include "figure/svg_figure.hpp"
#include "outputs/bmp_writer.hpp"
#include "outputs/matrix_writer.hpp"
#include "outputs/npz_writer.hpp"
#include "outputs/period_track.hpp"
#include "outputs/png_writer.hpp"
#include "picture/picture.hpp"

namespace dnaspec {
namespace {

// A number as it reads shortest: 3, 10.4.
std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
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

// What a program's combined value is: the sum over the four bases of the
// squared spectrum value, the transform's squared magnitude |X|^2 or the
// model's power spectrum P squared.
std::string combined_value_symbol(const ProgramCommandLine& program) {
    return program.takes_prediction_order ? "\u03a3P\u00b2" : "\u03a3|X|\u00b2";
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
    content.quantity = combined_value_symbol(draw.program.command_line);
    content.title = options.title.value_or(figure_title(draw, record));
    content.width = options.width.value_or(default_figure_width());
    content.height = options.height.value_or(default_figure_height(content.width));
    content.software = software_text(made);
    content.command = shell_command(made.command);
    content.description = "Spectrogram of " + (made.region ? *made.region : made.record) + " by " + content.software +
                          ", window " + std::to_string(made.window) +
                          (made.order ? ", order " + std::to_string(*made.order) : std::string()) +
                          ". Colour scale: " + colour_bar_caption(content.scale, content.colours, content.quantity);
    // The genes on the axis' coordinates: the record's, plus seq_offset.
    if (draw.annotation) {
        content.genes.emplace();
        const long long offset = draw.positional.seq_offset;
        for (const Feature& feature : record_features(*draw.annotation, record.name))
            content.genes->push_back({offset + feature.start + 1, offset + feature.end,
                                      feature.strand == Strand::forward   ? LaneStrand::forward
                                      : feature.strand == Strand::reverse ? LaneStrand::reverse
                                                                          : LaneStrand::unknown,
                                      feature.name});
    }
    const SvgParts parts = svg_figure_parts(content);
    sink.write(parts.before_plot);
    write_png_base64(sink, picture,
                     {plot_first_row, plot_first_column, geometry.display_columns, geometry.frequency_points});
    sink.write(parts.after_plot);
}

}  // namespace

Provenance analysis_provenance(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry) {
    const ProgramCommandLine& program = draw.program.command_line;
    Provenance made;
    made.program = program.name;
    made.version = SPECTROGRAM_VERSION;
    made.record = record.name;
    // A record without a name has its region as START-END alone, as --region takes it.
    if (record.region_start > 0)
        made.region = (record.name.empty() ? std::string() : record.name + ":") +
                      std::to_string(record.region_start) + "-" +
                      std::to_string(record.region_start + record.positions - 1);
    made.window = draw.positional.window_length;
    const Run run = run_of(draw, record);
    if (program.takes_prediction_order)
        made.order = draw.positional.prediction_order;
    else
        made.taper = option_name(run.taper);
    made.rows = geometry.frequency_points;
    made.columns = geometry.display_columns;
    made.summary = option_name(run.summary);
    if (run.summary != ColumnSummary::sample) made.step = run.step;
    made.command = draw.options.command;
    if (draw.annotation) made.annotation = draw.annotation->path;
    if (run.record_columns) made.record_grid = run.record_columns->grid;
    return made;
}

TrackLabel track_label(const DrawSettings& draw, const std::string& record, const Provenance& made) {
    return {(record.empty() ? std::string() : record + " ") + "period " + shortest(draw.options.period),
            track_description({made.program, made.version, made.window, made.order, made.summary, draw.options.period,
                               !draw.options.from_matrix.empty() ? std::nullopt : std::optional<long long>(track_bin(draw))})};
}

RecordSinks open_sinks(PendingOutputs& outputs, const OutputPaths& paths, TrackSink* shared_track, bool with_image) {
    RecordSinks sinks;
    sinks.image = with_image ? &outputs.add(paths.image) : nullptr;
    sinks.matrix = paths.matrix ? &outputs.add(*paths.matrix) : nullptr;
    for (const std::string& track : paths.tracks) sinks.tracks.push_back({&outputs.add(track), track_format(track)});
    sinks.shared_track = shared_track;
    return sinks;
}

namespace {

// The track files of record alone: each lists the record whole, as long as
// what is known of it (a region's record from its index or its scan, or
// as far as the positions drawn reach).
std::unique_ptr<TrackSink> record_track(const DrawSettings& draw, const LoadedRecord& record, long long end_position,
                                        const Provenance& made, const RecordSinks& sinks) {
    return open_track_sinks(sinks.tracks, {{record.name, std::max(record.record_length, end_position)}},
                            track_label(draw, record.name, made));
}

// A matrix of at least this many values is written beside the picture: its
// file takes milliseconds to write, more than a thread costs to start.
constexpr std::size_t values_written_beside = std::size_t{1} << 20;

// A BMP of at least this many pixel bytes is written a band of rows at a
// time as they are painted.
constexpr std::size_t pixel_bytes_written_as_painted = std::size_t{8} << 20;

// The picture as a BMP, its rows written out as they are painted, bottom
// row first as the file holds them, by whichever of the pool's threads found
// them painted.
void paint_and_write_bmp(ByteSink& sink, const Analysis& analysis, const PlotGeometry& geometry,
                         const ColourScale& scale, ThreadPool& pool) {
    write_bmp_header(sink, geometry.image_columns, geometry.image_rows);
    Image canvas = unfilled_image(geometry.image_columns, geometry.image_rows);
    paint_picture(canvas, analysis.matrix, geometry, scale, pool, [&](const Image& painted, int first, int end) {
        const std::span<const std::uint8_t> pixels(painted.pixels);
        const std::size_t row_bytes = 3 * static_cast<std::size_t>(painted.width);
        sink.write(pixels.subspan(static_cast<std::size_t>(first) * row_bytes,
                                  static_cast<std::size_t>(end - first) * row_bytes));
    });
}

}  // namespace

void write_record(const DrawSettings& draw, const LoadedRecord& record, const PlotGeometry& geometry,
                  const Analysis& analysis, const ColourScale& scale, Provenance made, const RecordSinks& sinks) {
    const Options& options = draw.options;
    const ColourScale settled = settled_scale(analysis.matrix, scale);
    made.scale = option_name(settled.kind);
    made.colours = std::string(colour_map_name(settled.colours));
    made.limits = painted_limits(analysis.matrix, settled);
    made.command = options.command;
    // The matrix and the track come from the matrix alone.
    const auto write_data = [&] {
        if (sinks.matrix) {
            switch (options.matrix_format) {
                case MatrixFormat::npy: write_npy(*sinks.matrix, analysis.matrix); break;
                case MatrixFormat::tsv:
                    write_tsv(*sinks.matrix, analysis.matrix, analysis.axes, meta_lines(made));
                    break;
                case MatrixFormat::npz:
                    write_npz(*sinks.matrix, analysis.matrix, analysis.axes, meta_json(made));
                    break;
            }
        }
        if (!sinks.tracks.empty() || sinks.shared_track) {
            const std::vector<TrackPoint> track = period_track(analysis.matrix, analysis.axes, options.period);
            if (!sinks.tracks.empty()) {
                const std::unique_ptr<TrackSink> own =
                    record_track(draw, record, analysis.axes.end_position, made, sinks);
                own->add(record.name, track);
                own->finish();
            }
            if (sinks.shared_track) sinks.shared_track->add(record.name, track);
        }
    };
    if (!sinks.image) {
        write_data();
        return;
    }
    // A large matrix and its track are written on a thread of their own
    // while the picture is painted, encoded and written: each file is on its
    // way to the disk while the other is made. Where both fail, the picture's
    // failure is the one reported, as when they are written in turn; where a
    // thread cannot be had, they are.
    const bool data = sinks.matrix || !sinks.tracks.empty() || sinks.shared_track;
    std::exception_ptr data_failure;
    std::jthread beside;
    if (data && analysis.matrix.values.size() >= values_written_beside) {
        try {
            beside = std::jthread([&] {
                try {
                    write_data();
                } catch (...) {
                    data_failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    const bool written_beside = beside.joinable();
    const std::size_t pixel_bytes = 3 * static_cast<std::size_t>(geometry.image_columns) *
                                    static_cast<std::size_t>(std::max(0, geometry.image_rows));
    if (options.output_format == ImageFormat::bmp && pixel_bytes >= pixel_bytes_written_as_painted) {
        paint_and_write_bmp(*sinks.image, analysis, geometry, settled, draw.pool);
    } else {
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
    if (!written_beside) {
        write_data();
        return;
    }
    beside.join();
    if (data_failure) std::rethrow_exception(data_failure);
}

// The .npy matrix of a run without a picture, written as the columns are
// computed, a block at a time, so that it never needs the whole matrix: a
// column per base of a bacterial genome streams in a few megabytes. NumPy
// reads the same array as from a matrix written whole; a .tsv and a .npz
// are made from the whole matrix (see draw_record).
void stream_npy_matrix(const DrawSettings& draw, const Run& run, const Evaluation& evaluation, ByteSink& matrix) {
    const SlidingWindowDriver driver = draw.program.driver(run, evaluation);
    const std::size_t shape[] = {static_cast<std::size_t>(run.frequency_points),
                                 static_cast<std::size_t>(run.display_columns)};
    write_npy_header(matrix, "<f4", shape, NpyOrder::column_after_column);
    // Blocks of about 16 MiB of values, wide enough to keep every thread busy.
    constexpr std::size_t block_values = std::size_t{1} << 22;
    const int block_columns =
        static_cast<int>(std::clamp<std::size_t>(block_values / static_cast<std::size_t>(run.frequency_points), 64,
                                                 static_cast<std::size_t>(std::max(64, run.display_columns))));
    run_column_blocks(run, evaluation, driver, block_columns,
                      [&](int, const CombinedMatrix& block) { write_npy_columns(matrix, block); });
}

TrackBinning track_binning(const DrawSettings& draw, const Run& run) {
    return {draw.options.track_bin.value_or(run.step), run.summary == ColumnSummary::max};
}

long long track_bin(const DrawSettings& draw) {
    return draw.options.track_bin.value_or(run_of(draw, whole_record("", {})).step);
}

RecordSinks without_track(RecordSinks sinks) {
    sinks.tracks.clear();
    sinks.shared_track = nullptr;
    return sinks;
}

namespace {

// Opens record's track files where sinks has them, hands every batch
// make(add) gives to them and to the shared track, and finishes the files.
void write_track(const DrawSettings& draw, const LoadedRecord& record, long long end_position, const Provenance& made,
                 const RecordSinks& sinks,
                 const std::function<void(const std::function<void(std::span<const TrackPoint>)>&)>& make) {
    const std::unique_ptr<TrackSink> own =
        sinks.tracks.empty() ? nullptr : record_track(draw, record, end_position, made, sinks);
    make([&](std::span<const TrackPoint> points) {
        if (own) own->add(record.name, points);
        if (sinks.shared_track) sinks.shared_track->add(record.name, points);
    });
    if (own) own->finish();
}

}  // namespace

void write_period_track(const DrawSettings& draw, const LoadedRecord& record, const Run& run, const Provenance& made,
                        const RecordSinks& sinks) {
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    write_track(draw, record, static_cast<long long>(run.seq_offset) + run.sequence_length(), made, sinks,
                [&](const std::function<void(std::span<const TrackPoint>)>& add) {
                    run_period_track(run, draw.program.period_driver(run, draw.options.period),
                                     track_binning(draw, run), evaluation, add);
                });
}

void write_track_points(const DrawSettings& draw, const LoadedRecord& record, std::span<const TrackPoint> points,
                        long long end_position, const Provenance& made, const RecordSinks& sinks) {
    write_track(draw, record, end_position, made, sinks,
                [&](const std::function<void(std::span<const TrackPoint>)>& add) { add(points); });
}

}  // namespace dnaspec
