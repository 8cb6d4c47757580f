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
    // Every pixel is written once here: the plot's cells in their colours,
    // the rest of the canvas white, a chunk of rows of about 64 Ki pixels at
    // a time as threads come free, so that no thread fills the canvas first.
    Image canvas = unfilled_image(geometry.image_columns, geometry.image_rows);
    const ValueColours colours(matrix, scale);
    const auto width = static_cast<std::size_t>(canvas.width);
    const long long chunk_rows = std::max<long long>(1, (1LL << 16) / std::max(1, canvas.width));
    for_chunks(pool, canvas.height, chunk_rows, [&](long long begin, long long end, unsigned) {
        for (auto r = static_cast<int>(begin); r < end; ++r) {
            std::uint8_t* row = canvas.pixel(r, 0);
            const int f = r - plot_first_row;
            if (f < 0 || f >= matrix.rows) {
                std::fill_n(row, 3 * width, std::uint8_t{255});
                continue;
            }
            std::fill_n(row, 3 * static_cast<std::size_t>(plot_first_column), std::uint8_t{255});
            for (int p = 0; p < matrix.columns; ++p) {
                const float value = matrix.at(f, p);
                const Colour colour = std::isnan(value) ? no_data_colour : colours(value);
                std::copy(colour.begin(), colour.end(), canvas.pixel(r, plot_first_column + p));
            }
            const std::size_t painted = static_cast<std::size_t>(plot_first_column + matrix.columns);
            std::fill(row + 3 * std::min(painted, width), row + 3 * width, std::uint8_t{255});
        }
    });
    GlyphRowBits glyph_row_bits{};
    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    draw_position_axis(canvas, geometry, glyph_row_bits);
    draw_captions(canvas, glyph_row_bits, geometry.frequency_points, geometry.display_columns);
    return canvas;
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
