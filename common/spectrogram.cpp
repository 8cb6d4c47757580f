#include "common/spectrogram.hpp"

#include <cmath>

#include "common/axes.hpp"
#include "common/bmp_writer.hpp"
#include "common/canvas.hpp"
#include "common/geometry.hpp"
#include "common/glyphs.hpp"
#include "common/output_name.hpp"
#include "common/parallel.hpp"
#include "common/run_failure.hpp"
#include "common/svd.hpp"

namespace dnaspec {
namespace {

struct Extremes {
    float min_value = 100000000.0f;
    float max_value = 0.0f;
};

// Fills plane 0 rows [begin, end) with combined values and returns their extremes.
Extremes combine_rows(const SpectrumCube& cube, const PlotSampling& sampling, bool full, long long begin,
                      long long end) {
    Extremes extremes;
    const auto columns = static_cast<int>(sampling.column_of_plot.size());
    for (long long f = begin; f < end; ++f) {
        const int r = sampling.row_of_plot[static_cast<std::size_t>(f)];
        float* combined = cube[0][f];
        int previous_column = no_source;
        float previous_value = 0.0f;
        for (int p = 0; p < columns; ++p) {
            const int c = sampling.column_of_plot[static_cast<std::size_t>(p)];
            std::array<double, 4> x{};
            if (r != no_source && c != no_source)
                for (int k = 1; k <= 4; ++k) x[k - 1] = cube[k][r][c];
            float value;
            if (full) {
                value = static_cast<float>(combined_value_by_svdcmp(x[0], x[1], x[2], x[3]));
            } else if (c != no_source && c == previous_column) {
                value = previous_value;  // the same spectra give the same value
            } else if (x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) {
                value = 0.0f;  // the decomposition of a zero matrix gives exactly +0
            } else {
                value = static_cast<float>(combined_spectrum_value(x[0], x[1], x[2], x[3]));
            }
            previous_column = c;
            previous_value = value;
            combined[p] = value;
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

std::array<std::uint8_t, 3> value_colour(float v, float min_value, double colour_scale) {
    double hue = 240.0 - (static_cast<double>(v) - static_cast<double>(min_value)) * colour_scale;
    // Written so that a value beyond every range (NaN) is painted as the highest.
    if (!(hue >= 0.0)) hue = 0.0;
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

    std::fill_n(canvas.data(), static_cast<std::size_t>(geometry.image_rows) * geometry.image_columns * 3, 255);

    const unsigned threads = evaluation.full ? 1 : evaluation.threads;
    std::vector<Extremes> block_extremes(thread_count(threads));
    parallel_for(run.frequency_points, threads, [&](long long begin, long long end, unsigned block) {
        block_extremes[block] = combine_rows(cube, sampling, evaluation.full, begin, end);
    });
    Extremes extremes;
    for (const Extremes& e : block_extremes) {
        if (e.min_value < extremes.min_value) extremes.min_value = e.min_value;
        if (e.max_value > extremes.max_value) extremes.max_value = e.max_value;
    }

    const double colour_scale =
        extremes.max_value == extremes.min_value
            ? 0.0
            : 240.0 / (static_cast<double>(extremes.max_value) - static_cast<double>(extremes.min_value));
    parallel_for(run.frequency_points, threads, [&](long long begin, long long end, unsigned) {
        paint_rows(canvas, cube, run.display_columns, extremes.min_value, colour_scale, begin, end);
    });

    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    draw_position_axis(canvas, geometry, glyph_row_bits);
    draw_captions(canvas, glyph_row_bits, run.frequency_points, run.display_columns);

    write_bmp(output_name(run.input_file, run.mode, run.window_length, run.prediction_order, run.entry), canvas,
              geometry.image_columns, geometry.image_rows);
}

}  // namespace dnaspec
