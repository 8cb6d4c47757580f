/*
 * Turns one record into its share of a viewer directory: PNG tiles at several zoom levels, a
 * period track, a script of features and a JSON entry that describes them. The number the viewer
 * gives for the record's key ties these together, since it stands in the tile paths, the script's
 * name, the track and the entry. Spectrum windows come from the driver in blocks and go one by one
 * into the pyramid, which hands back tiles as they fill; these wait in a shared list until the
 * block ends, then are painted, encoded and written over the pool. The pyramid has to be finished
 * and the list written once more before the tiles are complete.
 */
#include "program/viewer_record.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/thread_pool.hpp"
#include "cli/options.hpp"
#include "analysis/track_bins.hpp"
#include "program/write_record.hpp"
#include "outputs/png_writer.hpp"
#include "outputs/provenance.hpp"
#include "picture/picture.hpp"
#include "viewer/tile_pyramid.hpp"

namespace dnaspec {
namespace {

std::string tile_path(int record, int level, long long index) {
    return "tiles/" + std::to_string(record) + "/" + std::to_string(level) + "/" + std::to_string(index) + ".png";
}

// One pixel per value, with matrix row f on pixel row f. NaN is caught before the colour lookup
// and takes the no-data colour.
Image painted_tile(const CombinedMatrix& values, const ValueColours& colours) {
    Image tile = unfilled_image(values.columns, values.rows);
    for (int f = 0; f < values.rows; ++f)
        for (int c = 0; c < values.columns; ++c) {
            const float value = values.at(f, c);
            const Colour colour = std::isnan(value) ? no_data_colour : colours(value);
            std::copy(colour.begin(), colour.end(), tile.pixel(f, c));
        }
    return tile;
}

// The name the page knows a record by: its own, but for NCBI's
// "gi|...|ref|ACCESSION|" names, which the browser library cannot take, the
// accession (the last field).
std::string shown_name(const std::string& name, int number) {
    // The loop keeps the last field that isn't empty: "gi|5|ref|NC_1.1|" gives "NC_1.1", as the
    // final bar leaves begin at the name's end and nothing more is taken. Without that bar, the
    // text after the last one wins.
    if (!name.starts_with("gi|")) return name;
    std::string last;
    std::size_t begin = 0;
    for (std::size_t bar; (bar = name.find('|', begin)) != std::string::npos; begin = bar + 1)
        if (bar > begin) last = name.substr(begin, bar - begin);
    if (begin < name.size()) last = name.substr(begin);
    return last.empty() ? "record " + std::to_string(number) : last;
}

std::string strand_text(Strand strand) {
    return strand == Strand::forward ? "+" : strand == Strand::reverse ? "-" : ".";
}

}  // namespace

// Two regions of one record share a name but differ in start, so they get separate keys.
std::string viewer_record_key(const LoadedRecord& record) {
    return record.name + "\t" + std::to_string(record.region_start);
}

void write_viewer_record(const DrawSettings& draw, const LoadedRecord& record, const ColourScale& scale,
                         const ColourLimits& limits, ViewerDirectory& viewer, const Annotation* annotation) {
    const Run run = run_of(draw, record);
    const Evaluation evaluation{draw.mode, draw.pool.threads(), &draw.pool};
    const SlidingWindowDriver driver = draw.program.driver(run, evaluation);
    const int number = viewer.record_number(viewer_record_key(record));
    // Positions before the record's first drawn one. region_start counts from 1, and 0 means no
    // region: a region from 101 has origin 100, a whole record 0.
    const long long origin = record.region_start > 0 ? record.region_start - 1 : 0;
    const long long windows = window_grid_columns(run);
    const long long step = std::max(1, run.step);

    // Every tile on the one scale of the run's picture, so that tiles join without seams.
    ColourScale tile_scale = scale;
    // Limits that aren't finite are left out, and the scale then keeps whatever limits it came
    // with.
    if (std::isfinite(limits.low) && std::isfinite(limits.high)) tile_scale.limits = limits;
    // Built once from an empty matrix, so no tile's own values can shift the colours.
    const ValueColours colours(CombinedMatrix{}, tile_scale);

    const std::vector<long long> level_columns = pyramid_level_columns(windows, viewer_tile_columns);
    const std::vector<double> row_frequency = analysis_axes(run, driver).row_frequency;
    // Holds copies, because the tiles are painted only after the pyramid's callback has returned.
    std::vector<PyramidTile> finished;
    TilePyramid pyramid(run.frequency_points, windows, viewer_tile_columns,
                        run.summary == ColumnSummary::max ? LevelReduction::max : LevelReduction::mean,
                        [&](const PyramidTile& tile) { finished.push_back(tile); });
    // Tiles are painted and encoded over the pool between blocks of windows.
    const auto write_finished = [&] {
        // One tile per chunk. Each has its own path, so the pool's threads never write the same
        // file.
        for_chunks(draw.pool, static_cast<long long>(finished.size()), 1, [&](long long begin, long long end, unsigned) {
            for (long long t = begin; t < end; ++t) {
                const PyramidTile& tile = finished[static_cast<std::size_t>(t)];
                StringSink png;
                write_png(png, painted_tile(tile.values, colours));
                viewer.write_file(tile_path(number, tile.level, tile.index), png.bytes());
            }
        });
        // Without this the next call would write the same tiles again.
        finished.clear();
    };
    std::vector<float> window(static_cast<std::size_t>(run.frequency_points));
    constexpr std::size_t block_values = std::size_t{1} << 22;
    // 4194304 values, 16 MiB of floats, shared among the rows: 1024 rows give 4096 columns. The
    // clamp keeps a block between 64 and 65536 columns, and there must be at least one row.
    const int block_columns = static_cast<int>(
        std::clamp<std::size_t>(block_values / static_cast<std::size_t>(run.frequency_points), 64, 1U << 16));
    run_window_grid_blocks(run, evaluation, driver, block_columns, [&](int, const CombinedMatrix& block) {
        for (int c = 0; c < block.columns; ++c) {
            for (int f = 0; f < block.rows; ++f) window[static_cast<std::size_t>(f)] = block.at(f, c);
            pyramid.add(window);
        }
        // Emptying the list after each block bounds how many painted-to-be tiles are held at once.
        write_finished();
    });
    pyramid.finish();
    // Tiles handed over by finish() come after the last block, so they need this extra call.
    write_finished();

    // The period track as --track computes it, in the record's coordinates.
    Run track_run = run;
    // Only the track's copy of the run is shifted; the tiles and the entry use the run as it was.
    track_run.seq_offset = static_cast<int>(origin);
    const std::string shown = shown_name(record.name, number);
    viewer.set_record_track(number, shown, origin + record.positions,
                            period_track_points(track_run, draw.program.period_driver(track_run, draw.options.period),
                                                track_binning(draw, run), evaluation));

    // The "|| {}" keeps entries set by other records' scripts, so these can load in any order.
    std::string data = "window.spectrogramData = window.spectrogramData || {};\nwindow.spectrogramData[" +
                       std::to_string(number) + "] = {\"features\": [";
    if (annotation) {
        bool first = true;
        // Features are looked up by the record's name and written in its own coordinates, without
        // subtracting origin, even when only a region is drawn.
        for (const Feature& feature : record_features(*annotation, record.name)) {
            data += (first ? "" : ",\n") + std::string("[") + std::to_string(feature.start) + "," +
                    std::to_string(feature.end) + ",\"" + strand_text(feature.strand) + "\"," +
                    json_string(feature.name) + "," + json_string(feature.kind) + "]";
            first = false;
        }
    }
    data += "]};\n";
    viewer.write_file("data/record-" + std::to_string(number) + ".js", data);

    // The colour scale as 256 steps, red, green, blue, low end first: what a
    // page that may read its pixels turns a colour back into a level by.
    std::string palette;
    for (int i = 0; i < 256; ++i) {
        // Dividing by 255 puts steps 0 and 255 exactly on the two ends of the colour map.
        const Colour c = map_colour(tile_scale.colours, i / 255.0);
        // A Colour holds blue first, so its channels are written in reverse to give red, green,
        // blue.
        palette += (i ? ",[" : "[") + std::to_string(c[2]) + "," + std::to_string(c[1]) + "," + std::to_string(c[0]) + "]";
    }
    const ProgramCommandLine& program = draw.program.command_line;
    std::string levels, frequencies;
    for (const long long columns : level_columns) levels += (levels.empty() ? "" : ",") + std::to_string(columns);
    for (const double frequency : row_frequency)
        frequencies += (frequencies.empty() ? "" : ",") + json_number(frequency);
    // "name" keeps the record's full name beside the shortened "shownName". "order" appears only
    // for programs that take one, and "annotation" is a bare null when there is none.
    viewer.set_record_entry(
        number,
        "{\"number\": " + std::to_string(number) + ", \"name\": " + json_string(record.name) +
            ", \"shownName\": " + json_string(shown) +
            ", \"origin\": " + std::to_string(origin) + ", \"length\": " + std::to_string(record.positions) +
            ", \"step\": " + std::to_string(step) + ", \"window\": " + std::to_string(run.window_length) +
            ", \"program\": " + json_string(program.name) +
            (program.takes_prediction_order ? ", \"order\": " + std::to_string(run.prediction_order) : std::string()) +
            ", \"summary\": " + json_string(run.summary == ColumnSummary::max ? "max" : "mean") +
            ", \"scale\": " + json_string(option_name(tile_scale.kind)) +
            ", \"colours\": " + json_string(colour_map_name(tile_scale.colours)) + ", \"limits\": [" +
            json_number(limits.low) + ", " + json_number(limits.high) + "], \"period\": " +
            json_number(draw.options.period) + ", \"trackBin\": " + std::to_string(track_binning(draw, run).bin) +
            ", \"annotation\": " + (annotation ? json_string(annotation->path) : std::string("null")) +
            ", \"tileColumns\": " + std::to_string(viewer_tile_columns) + ", \"rows\": " +
            std::to_string(run.frequency_points) + ", \"levels\": [" + levels + "], \"frequencies\": [" +
            frequencies + "], \"palette\": [" + palette + "]}");
}

}  // namespace dnaspec
