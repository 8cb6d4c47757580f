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
    Image canvas = make_image(geometry.image_columns, geometry.image_rows, 255);
    const ValueColours colours(matrix, scale);
    // Chunks of rows of about 64 Ki points, handed out as threads come free.
    const long long chunk_rows = std::max<long long>(1, (1LL << 16) / std::max(1, matrix.columns));
    for_chunks(pool, matrix.rows, chunk_rows, [&](long long begin, long long end, unsigned) {
        for (auto f = static_cast<int>(begin); f < end; ++f)
            for (int p = 0; p < matrix.columns; ++p) {
                const float value = matrix.at(f, p);
                const Colour colour = std::isnan(value) ? no_data_colour : colours(value);
                std::copy(colour.begin(), colour.end(), canvas.pixel(plot_first_row + f, plot_first_column + p));
            }
    });
    GlyphRowBits glyph_row_bits{};
    draw_frequency_axis(canvas, geometry, glyph_row_bits);
    draw_position_axis(canvas, geometry, glyph_row_bits);
    draw_captions(canvas, glyph_row_bits, geometry.frequency_points, geometry.display_columns);
    return canvas;
}

Image plot_area(const Image& picture, const PlotGeometry& geometry) {
    Image plot = make_image(geometry.display_columns, geometry.frequency_points, 0);
    for (int f = 0; f < geometry.frequency_points; ++f) {
        const std::span<const std::uint8_t> row = picture.row(plot_first_row + f);
        std::copy_n(row.begin() + 3 * plot_first_column, 3 * static_cast<std::size_t>(geometry.display_columns),
                    plot.pixel(f, 0));
    }
    return plot;
}

}  // namespace dnaspec
