#include "picture/picture.hpp"

#include <algorithm>
#include <cmath>

#include "picture/axes.hpp"
#include "picture/paint.hpp"
#include "picture/glyphs.hpp"
#include "base/thread_pool.hpp"

namespace dnaspec {
namespace {

// A cell of no data (NaN: a column without a window holding a base) is light
// grey, a colour the hue scale never paints.
constexpr Colour no_data_colour = {211, 211, 211};

}  // namespace

Image render_picture(const CombinedMatrix& matrix, const PlotGeometry& geometry, const ColourScale& scale,
                     ThreadPool& pool) {
    Image canvas = unfilled_image(geometry.image_columns, geometry.image_rows);
    paint_picture(canvas, matrix, geometry, scale, pool);
    return canvas;
}

void paint_picture(Image& canvas, const CombinedMatrix& matrix, const PlotGeometry& geometry,
                   const ColourScale& scale, ThreadPool& pool, const FinalRows& rows_final) {
    // Every pixel is written once, over the pool's threads, so that no
    // thread fills the canvas first: the margins white, a chunk of rows of
    // about 64 Ki pixels at a time; then the axes and captions, which paint
    // only the margins; then the plot's cells, in bands of rows.
    const ValueColours colours(matrix, scale);
    const auto width = static_cast<std::size_t>(canvas.width);
    const int plot_end_row = plot_first_row + matrix.rows;
    const auto plot_end_column = std::min(static_cast<std::size_t>(plot_first_column + matrix.columns), width);
    const long long chunk_rows = std::max<long long>(1, (1LL << 16) / std::max(1, canvas.width));
    for_chunks(pool, canvas.height, chunk_rows, [&](long long begin, long long end, unsigned) {
        for (auto r = static_cast<int>(begin); r < end; ++r) {
            std::uint8_t* row = canvas.pixel(r, 0);
            if (r < plot_first_row || r >= plot_end_row) {
                std::fill_n(row, 3 * width, std::uint8_t{255});
                continue;
            }
            std::fill_n(row, 3 * static_cast<std::size_t>(plot_first_column), std::uint8_t{255});
            std::fill(row + 3 * plot_end_column, row + 3 * width, std::uint8_t{255});
        }
    });
    GlyphRowBits glyph_row_bits{};
    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    draw_position_axis(canvas, geometry, glyph_row_bits);
    draw_captions(canvas, glyph_row_bits, geometry.frequency_points, geometry.display_columns);
    const auto hand_over = [&](int first, int end) {
        if (rows_final && first < end) rows_final(canvas, first, end);
    };
    hand_over(0, std::min(plot_first_row, canvas.height));
    // Eight bands where someone takes them as they come, else one.
    const int band_rows = rows_final ? std::max(1, (matrix.rows + 7) / 8) : std::max(1, matrix.rows);
    for (int band = plot_first_row; band < plot_end_row; band += band_rows) {
        const int band_end = std::min(band + band_rows, plot_end_row);
        for_chunks(pool, band_end - band, chunk_rows, [&](long long begin, long long end, unsigned) {
            for (auto r = static_cast<int>(band + begin); r < band + end; ++r)
                for (int p = 0; p < matrix.columns; ++p) {
                    const float value = matrix.at(r - plot_first_row, p);
                    const Colour colour = std::isnan(value) ? no_data_colour : colours(value);
                    std::copy(colour.begin(), colour.end(), canvas.pixel(r, plot_first_column + p));
                }
        });
        hand_over(band, band_end);
    }
    hand_over(std::max(plot_end_row, plot_first_row), canvas.height);
}

Image plot_area(const Image& picture, const PlotGeometry& geometry) {
    Image plot = unfilled_image(geometry.display_columns, geometry.frequency_points);
    for (int f = 0; f < geometry.frequency_points; ++f) {
        const std::span<const std::uint8_t> row = picture.row(plot_first_row + f);
        std::copy_n(row.begin() + 3 * plot_first_column, 3 * static_cast<std::size_t>(geometry.display_columns),
                    plot.pixel(f, 0));
    }
    return plot;
}

}  // namespace dnaspec
