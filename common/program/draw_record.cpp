/*
 * Draws one loaded record into its image, matrix and track files, and works out the names and
 * checks that go with them. Work runs along one of two routes: draw_record computes and writes in
 * one go, while analyse_record and then paint_record split the computing from the painting, so
 * that the caller can choose the colour scale in between. Both routes build a Run from the
 * settings and the record, and check the picture's geometry before they compute spectra. Files are
 * written through PendingOutputs and put in place by its commit, and lines for a track shared
 * between records are held back until that commit has returned.
 */
#include "program/draw_record.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "outputs/output_files.hpp"
#include "outputs/png_writer.hpp"
#include "picture/geometry.hpp"
#include "program/viewer_record.hpp"

namespace dnaspec {

void check_picture_size(const Options& options, const Run& run) {
    if (!options.any_option || options.no_image) return;
    // Only the column count varies here; rows, length and offset stay the run's, so one test
    // serves both the run's own width and the other widths tried for the failure's advice.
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
    // This is the same test as the BMP limit under another wording. The closures refer to locals
    // of this function, so the limits must not outlive the call.
    const Limit in_memory = {"a picture is drawn in at most 4 GiB of pixels",
                             [&](int d) { return fits_bmp(canvas(d)); }};
    switch (options.output_format) {
        case ImageFormat::bmp:
            limits.push_back({"a BMP file holds at most 4 GiB", [&](int d) { return fits_bmp(canvas(d)); }});
            break;
        case ImageFormat::png:
            // Measures the whole canvas, where the SVG case below measures only the plot,
            // frequency_points rows by d columns. The side limit goes in ahead of the memory
            // limit, so it is the one reported when both are broken.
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
    // The message names the first limit broken, but the advised width comes from fits_all: a width
    // that met only that limit could still be refused by the next one.
    for (const Limit& limit : limits)
        if (!limit.fits(run.display_columns))
            fail(failure::PictureTooLarge{limit.text, largest_fitting_columns(fits_all), {}});
}

// A window of 256 and an order of 10 give "256" and "10" where the command line takes an order,
// and "256" alone where it does not.
std::vector<std::string> setting_parts(const DrawSettings& draw) {
    std::vector<std::string> parts = {std::to_string(draw.positional.window_length)};
    if (draw.program.command_line.takes_prediction_order)
        parts.push_back(std::to_string(draw.positional.prediction_order));
    return parts;
}

OutputNaming output_naming(const DrawSettings& draw) {
    return OutputNaming{draw.positional.input_file, draw.program.command_line.tag, setting_parts(draw),
                        draw.options.output_format, draw.options.output,           draw.options.matrix,
                        draw.options.tracks,        draw.options.any_option};
}

// The sum is made in 64 bits so that it cannot wrap before it is compared. With seq_offset
// 2147483000, a region starting at 501 and 200 positions, label_offset gives 2147483500 and last
// is 2147483700, above 2147483647, so the record is refused; exactly 2147483647 is still accepted.
void refuse_unwritable_positions(const DrawSettings& draw, const LoadedRecord& record) {
    // A piece of the whole record's grid may reach to the record's end.
    const long long last = draw.options.record_columns
                               ? static_cast<long long>(draw.positional.seq_offset) + record.record_length
                               : label_offset(draw, record) + record.positions;
    if (!draw.options.any_option || last <= std::numeric_limits<int>::max()) return;
    fail_option(
        "seq_offset " + std::to_string(draw.positional.seq_offset) +
        (record.region_start > 0 ? " plus the region's start " + std::to_string(record.region_start) : std::string()) +
        " puts the last position at " + std::to_string(last) + ", beyond " +
        std::to_string(std::numeric_limits<int>::max()));
}

void refuse_empty_record(const DrawSettings& draw, const LoadedRecord& record) {
    if (draw.options.any_option && record.positions == 0) fail(failure::EmptyRecord{record.name});
}

// The piece is built only for the exceptions record_piece throws, and its value is dropped.
// Without --record-columns, or for a record that is not a region, record_piece_of returns nothing
// and the call passes.
void refuse_columnless_piece(const DrawSettings& draw, const LoadedRecord& record) { record_piece_of(draw, record); }

// False does not promise that a whole window exists: the positional form, sampled columns and
// empty records also answer false.
bool lacks_whole_window(const DrawSettings& draw, const LoadedRecord& record) {
    if (!draw.options.any_option || draw.options.summary == ColumnSummary::sample || record.positions == 0)
        return false;
    return !holds_whole_window(run_of(draw, record));
}

std::vector<RunPath> run_inputs(const DrawSettings& draw) {
    std::vector<RunPath> inputs;
    const std::string& sequence = draw.positional.input_file;
    // Standard input has no path to protect, but the parameter file is still listed below.
    if (sequence != "-") {
        inputs.push_back({sequence, "the sequence file"});
        // Both index names are listed without looking whether the files exist: "a.fa" gives
        // "a.fa.fai" and "a.fa.gzi".
        inputs.push_back({sequence + ".fai", "the index"});
        inputs.push_back({sequence + ".gzi", "the index"});
    }
    inputs.push_back({draw.settings.sequence_buffer.parameter_file, "the parameter file"});
    return inputs;
}

std::vector<RunPath> record_outputs(const DrawSettings& draw, const OutputPaths& paths) {
    std::vector<RunPath> outputs;
    // paths.image holds a name even when no image is wanted, so the option decides, not the path.
    if (!draw.options.no_image) outputs.push_back({paths.image, draw.options.output ? "-o" : "the image"});
    if (paths.matrix) outputs.push_back({*paths.matrix, "--matrix"});
    for (const std::string& track : paths.tracks) outputs.push_back({track, "--track"});
    return outputs;
}

PlotGeometry run_geometry(const DrawSettings& draw, const Run& run) {
    PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    geometry.figure_labels = draw.options.any_option && run.summary != ColumnSummary::sample;
    return geometry;
}

PlotGeometry record_geometry(const DrawSettings& draw, const LoadedRecord& record) {
    return run_geometry(draw, run_of(draw, record));
}

namespace {

// The geometry run is drawn with, checked before any spectrum is computed: a
// picture too large for its format or its memory fails here. Without a
// picture only its rows and columns are needed.
PlotGeometry checked_geometry(const DrawSettings& draw, const Run& run) {
    // This must come before run_geometry, so that an option run fails with the format's own limit
    // and a width that fits rather than with the memory failure.
    check_picture_size(draw.options, run);
    if (draw.options.no_image)
        return PlotGeometry{.frequency_points = run.frequency_points, .display_columns = run.display_columns};
    return run_geometry(draw, run);
}

}  // namespace

// The record is taken by value because its bases are cleared and the rest is moved into the
// result.
AnalysedRecord analyse_record(const DrawSettings& draw, LoadedRecord record, const OutputPaths& paths) {
    const Run run = run_of(draw, record);
    const PlotGeometry geometry = checked_geometry(draw, run);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    Analysis analysis = run_sliding_window_analysis(run, evaluation, draw.program.driver(run, evaluation));
    // The track needs the bases, which are let go: it is made now and kept.
    std::vector<TrackPoint> track;
    // Both are tested because paint_record may also need lines for a shared track when the record
    // has no track file of its own.
    if (!paths.tracks.empty() || !draw.options.tracks.empty()) {
        const Run track_run = track_run_of(draw, record);
        track = period_track_points(track_run, draw.program.period_driver(track_run, draw.options.period),
                                    track_binning(draw, track_run), evaluation);
    }
    // Only now have the analysis and the track both finished reading the bases; neither run may be
    // used after this.
    record.bases = {};
    // Braced initialisers are evaluated left to right, so the name is copied before the record is
    // moved from. AnalysedRecord must keep name declared ahead of record.
    return {record.name, std::move(record), paths, geometry, std::move(analysis), std::move(track)};
}

void paint_record(const DrawSettings& draw, const AnalysedRecord& analysed, const ColourScale& scale,
                  TrackSink* shared_track) {
    PendingOutputs outputs;
    HeldTrack shared_lines;
    const RecordSinks sinks =
        open_sinks(outputs, analysed.paths, shared_track ? &shared_lines : nullptr, !draw.options.no_image);
    const Provenance made = analysis_provenance(draw, analysed.record, analysed.geometry);
    // The track sinks are left out here because the track is written next, from the points
    // analyse_record kept.
    write_record(draw, analysed.record, analysed.geometry, analysed.analysis, scale, made, without_track(sinks));
    if (!sinks.tracks.empty() || sinks.shared_track) write_track_points(draw, analysed.record, analysed.track, analysed.analysis.axes.end_position, made, sinks);
    outputs.commit();
    // An exception from the writes or the commit leaves before this point, so the shared track
    // gets no lines from a record that failed.
    if (shared_track) shared_lines.replay(*shared_track);
}

void draw_record_files(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                       PendingOutputs& outputs, TrackSink* shared_lines) {
    const Options& options = draw.options;
    const Run run = run_of(draw, record);
    // Comes before open_sinks, so a picture that is too large fails before any output is opened.
    const PlotGeometry geometry = checked_geometry(draw, run);
    const RecordSinks sinks = open_sinks(outputs, paths, shared_lines, !options.no_image);
    const Provenance made = analysis_provenance(draw, record, geometry);
    // The track comes from the windows themselves; the picture and matrix,
    // where asked, from the spectra, which a run of tracks alone never computes.
    if (!sinks.tracks.empty() || sinks.shared_track)
        write_period_track(draw, record, track_run_of(draw, record), made, sinks);
    const RecordSinks pictures = without_track(sinks);
    // A viewer needs the spectra even when neither image nor matrix is asked for.
    if (!pictures.image && !pictures.matrix && !draw.viewer) return;
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    // An npy matrix wanted alone is streamed, without building the Analysis the other branch
    // holds. With no image and no viewer, getting past the return above means pictures.matrix is
    // set, so it can be dereferenced.
    if (options.no_image && options.matrix_format == MatrixFormat::npy && !draw.viewer) {
        stream_npy_matrix(draw, run, evaluation, *pictures.matrix);
    } else {
        const Analysis analysis = run_sliding_window_analysis(run, evaluation, draw.program.driver(run, evaluation));
        write_record(draw, record, geometry, analysis, options.scale, made, pictures);
        // The viewer's tiles are painted on the scale of the run's own picture.
        if (draw.viewer) {
            const ColourScale settled = settled_scale(analysis.matrix, options.scale);
            write_viewer_record(draw, record, settled, painted_limits(analysis.matrix, settled), *draw.viewer,
                                draw.annotation);
        }
    }
}

void draw_record(const DrawSettings& draw, const LoadedRecord& record, const OutputPaths& paths,
                 TrackSink* shared_track) {
    PendingOutputs outputs;
    // Only a record drawn whole has lines in the shared track: they wait here
    // until the record's own files are in place.
    HeldTrack shared_lines;
    // A null pointer tells draw_record_files that no shared track is wanted; otherwise a run
    // without tracks would go on to compute one.
    draw_record_files(draw, record, paths, outputs, shared_track ? &shared_lines : nullptr);
    outputs.commit();
    if (shared_track) shared_lines.replay(*shared_track);
}

}  // namespace dnaspec
