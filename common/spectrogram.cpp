/*
 * Combines the four base spectra of each plot point into one value in plane 0 of the cube, then
 * paints those values as a BMP picture. render_spectrogram runs the passes in a fixed order.
 * combine_rows fills plane 0 in blocks of rows and reports each block's extremes, which are merged
 * before paint_rows starts, because the colour scale depends on the whole picture. The axes and
 * captions then go onto the same canvas, and its pixels are copied into the image that is written
 * out.
 */
#include "common/spectrogram.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/axes.hpp"
#include "common/bmp_writer.hpp"
#include "common/canvas.hpp"
#include "common/geometry.hpp"
#include "common/glyphs.hpp"
#include "common/output_files.hpp"
#include "common/output_name.hpp"
#include "common/parallel.hpp"
#include "common/run_failure.hpp"
#include "common/svd.hpp"

namespace dnaspec {
namespace {

// A block that gets no rows keeps these starting values, and they leave the merged extremes
// unchanged. max_value starts at 0, so it never falls below 0.
struct Extremes {
    float min_value = 100000000.0f;
    float max_value = 0.0f;
};

// The four base spectra of plot point (row r, column c); zeros where either has no source.
FourSpectra point_spectra(const SpectrumCube& cube, int r, int c) {
    FourSpectra x{};
    if (r != no_source && c != no_source)
        for (int k = 1; k <= 4; ++k) x[static_cast<std::size_t>(k - 1)] = cube[k][r][c];
    return x;
}

// Plane 0 row f through the whole decomposition, point by point.
void combine_row_fully(const SpectrumCube& cube, const PlotSampling& sampling, long long f) {
    const int r = sampling.row_of_plot[static_cast<std::size_t>(f)];
    for (std::size_t p = 0; p < sampling.column_of_plot.size(); ++p) {
        const FourSpectra x = point_spectra(cube, r, sampling.column_of_plot[p]);
        cube[0][f][p] = static_cast<float>(combined_value_by_svdcmp(x[0], x[1], x[2], x[3]));
    }
}

// Plane 0 row f, computing each distinct point once: a column that repeats
// its left neighbour's source takes its value, all-zero spectra give exactly
// +0 (the decomposition of a zero matrix), and the rest go through
// combined_spectrum_values together. points and targets are scratch space.
void combine_row(const SpectrumCube& cube, const PlotSampling& sampling, long long f,
                 std::vector<FourSpectra>& points, std::vector<std::size_t>& targets, std::vector<double>& values) {
    const int r = sampling.row_of_plot[static_cast<std::size_t>(f)];
    const std::vector<int>& column_of_plot = sampling.column_of_plot;
    // With source columns 5, 5, 5, 7 only points 0 and 3 are computed. A column without a source
    // never counts as a repeat, since its zero spectra already give 0.
    const auto repeats = [&](std::size_t p) {
        return p > 0 && column_of_plot[p] != no_source && column_of_plot[p] == column_of_plot[p - 1];
    };
    float* combined = cube[0][f];
    // Clearing keeps the vectors' capacity, so the later rows of a block seldom allocate.
    points.clear();
    targets.clear();
    for (std::size_t p = 0; p < column_of_plot.size(); ++p) {
        if (repeats(p)) continue;
        const FourSpectra x = point_spectra(cube, r, column_of_plot[p]);
        if (x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) {
            combined[p] = 0.0f;
            continue;
        }
        points.push_back(x);
        targets.push_back(p);
    }
    values.resize(points.size());
    combined_spectrum_values(points, values);
    // values[i] belongs to points[i], whose plot column is targets[i]; the two vectors must be
    // filled in step.
    for (std::size_t i = 0; i < targets.size(); ++i) combined[targets[i]] = static_cast<float>(values[i]);
    // This runs left to right after all computed values are stored, so in a run of repeats each
    // column copies a neighbour that is already filled.
    for (std::size_t p = 0; p < column_of_plot.size(); ++p)
        if (repeats(p)) combined[p] = combined[p - 1];
}

// Fills plane 0 rows [begin, end) with combined values and returns their extremes.
Extremes combine_rows(const SpectrumCube& cube, const PlotSampling& sampling, bool full, long long begin,
                      long long end) {
    // The scratch vectors are local to the call, so blocks running in parallel share none of them.
    Extremes extremes;
    std::vector<FourSpectra> points;
    std::vector<std::size_t> targets;
    std::vector<double> values;
    for (long long f = begin; f < end; ++f) {
        if (full)
            combine_row_fully(cube, sampling, f);
        else
            combine_row(cube, sampling, f, points, targets, values);
        const float* combined = cube[0][f];
        for (std::size_t p = 0; p < sampling.column_of_plot.size(); ++p) {
            const float value = combined[p];
            // A NaN fails both comparisons and so moves neither extreme.
            if (value < extremes.min_value) extremes.min_value = value;
            if (value > extremes.max_value) extremes.max_value = value;
        }
    }
    return extremes;
}

void paint_rows(const Canvas& canvas, const SpectrumCube& cube, int columns, float min_value, double colour_scale,
                long long begin, long long end) {
    for (long long f = begin; f < end; ++f)
        for (int p = 0; p < columns; ++p) {
            const std::array<std::uint8_t, 3> colour = value_colour(cube[0][f][p], min_value, colour_scale);
            std::uint8_t* pixel = canvas[plot_first_row + f][plot_first_column + p];
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
        }
}

}  // namespace

// With min_value 0 and a maximum of 10, colour_scale is 24. A value of 1.25 then has hue 210,
// sector 3 and fraction 0.5, which gives 255, 127, 0. The minimum has hue 240 and reaches the
// default case, pure blue; the maximum has hue 0 and comes out pure red.
std::array<std::uint8_t, 3> value_colour(float v, float min_value, double colour_scale) {
    double hue = 240.0 - (static_cast<double>(v) - static_cast<double>(min_value)) * colour_scale;
    // Written so that a value beyond every range (NaN) is painted as the highest.
    if (!(hue >= 0.0)) hue = 0.0;
    // A value below min_value is held at blue. Both limits must be applied before the conversion
    // to int, so that sector stays within 0 to 4.
    if (hue > 240.0) hue = 240.0;
    const double h = hue * 0.016666666666666666;
    const int sector = static_cast<int>(h);
    const double fraction = h - sector;
    const auto falling = static_cast<std::uint8_t>(static_cast<float>(255.0 * (1.0 - fraction)));
    const auto rising = static_cast<std::uint8_t>(static_cast<float>(255.0 * (1.0 - (1.0 - fraction))));
    switch (sector) {
        case 0: return {0, rising, 255};
        case 1: return {0, 255, falling};
        case 2: return {rising, 255, 0};
        case 3: return {255, falling, 0};
        default: return {255, 0, 0};
    }
}

void render_spectrogram(const Run& run, const SpectrumCube& cube, const PlotSampling& sampling,
                        const Evaluation& evaluation) {
    const PlotGeometry geometry =
        plot_geometry(run.frequency_points, run.display_columns, run.sequence_length(), run.seq_offset);
    const Canvas canvas = alloc_cube<std::uint8_t>(geometry.image_rows, geometry.image_columns, 3);
    if (!canvas) fail_memory();
    GlyphRowBits glyph_row_bits{};

    // Every byte is set to 255, so whatever is not painted or drawn over stays white.
    std::fill_n(canvas.data(), static_cast<std::size_t>(geometry.image_rows) * geometry.image_columns * 3, 255);

    // The full evaluation is given a single thread, for combining as well as for painting.
    const unsigned threads = evaluation.full ? 1 : evaluation.threads;
    // Each block writes only its own slot, so no lock is needed. The vector is sized from the same
    // threads value that parallel_for receives.
    std::vector<Extremes> block_extremes(thread_count(threads));
    parallel_for(run.frequency_points, threads, [&](long long begin, long long end, unsigned block) {
        block_extremes[block] = combine_rows(cube, sampling, evaluation.full, begin, end);
    });
    Extremes extremes;
    for (const Extremes& e : block_extremes) {
        if (e.min_value < extremes.min_value) extremes.min_value = e.min_value;
        if (e.max_value > extremes.max_value) extremes.max_value = e.max_value;
    }

    // When all values are equal the division would be by zero; a scale of 0 gives every finite
    // value hue 240, blue.
    const double colour_scale =
        extremes.max_value == extremes.min_value
            ? 0.0
            : 240.0 / (static_cast<double>(extremes.max_value) - static_cast<double>(extremes.min_value));
    // Painting only reads plane 0, and each block writes its own canvas rows.
    parallel_for(run.frequency_points, threads, [&](long long begin, long long end, unsigned) {
        paint_rows(canvas, cube, run.display_columns, extremes.min_value, colour_scale, begin, end);
    });

    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    draw_position_axis(canvas, geometry, glyph_row_bits);
    draw_captions(canvas, glyph_row_bits, run.frequency_points, run.display_columns);

    Image image = make_image(geometry.image_columns, geometry.image_rows, 255);
    // The count comes from the image, so the canvas must hold at least that many bytes in the same
    // row, column and channel order.
    std::copy_n(canvas.data(), image.pixels.size(), image.pixels.data());
    PendingOutputs outputs;
    write_bmp(outputs.add(output_name(run.input_file, run.mode, run.window_length, run.prediction_order, run.entry)),
              image);
    // If write_bmp throws, this is not reached and the output is not committed.
    outputs.commit();
}

}  // namespace dnaspec
